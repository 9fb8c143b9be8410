// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Game.h"

#include "core/PathText.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace Game {

namespace {
// Recognises a game folder by its executable and finds the music folder and tracks below it. Paths
// are joined as plain text, so acceptFolder comes first: it leaves the trailing separator that
// musicFolderPath builds on. Names are looked up without regard to letter case, and each lookup
// has a fixed answer when nothing matches.
const QString kMusicFolder = QStringLiteral("music");
const QString kGameExecutable = QStringLiteral("soul.exe");

bool isBareName(const QString& name) {
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(u'/') && !name.contains(u'\\');
}
} // namespace

bool holdsGame(FileService& files, const QString& folder) {
    // The executable as it is spelled in `folder`, whose system may have
    // written it in any letter case.
    const QString found = files.entryNameIgnoringCase(folder, kGameExecutable);
    // The separator is added here, so acceptFolder calls this before it appends its own. Without a
    // match, the plain spelling is tried.
    return files.fileExists(folder + PathSeparator() + (found.isEmpty() ? kGameExecutable : found));
}

Result acceptFolder(FileService& files, const QString& given, QString& accepted) {
    if (given.isEmpty())
        return {Failure::GameFolderEmpty, {}, given};
    const QString folder = QDir::toNativeSeparators(QFileInfo(given).absoluteFilePath());
    if (!holdsGame(files, folder))
        return {Failure::NotGameFolder, {}, given};
    // Written only on success: after a failure the caller's value is unchanged.
    accepted = folder;
    EnsureTrailingBackslash(accepted);
    return {};
}

QString musicFolderName(FileService& files, const QString& gameFolder) {
    const QString found = files.entryNameIgnoringCase(gameFolder, kMusicFolder);
    return found.isEmpty() ? kMusicFolder : found;
}

QString musicFolderPath(FileService& files, const QString& gameFolder) {
    return gameFolder + musicFolderName(files, gameFolder) + PathSeparator();
}

FileListing trackNames(FileService& files, const QString& gameFolder, ListingOrder order) {
    return files.listFiles(musicFolderPath(files, gameFolder), kMp3Wildcard, order);
}

namespace {
// Among `candidates`, those that differ from `name` only in letter case (all
// of them into `alike`, when given), and the first of those in code-point
// order: the one the game's own system would take.
std::optional<QString> lowestAlike(const QStringList& candidates, const QString& name,
                                   QStringList* alike) {
    std::optional<QString> found;
    for (const QString& candidate : candidates) {
        if (candidate.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (alike)
            alike->append(candidate);
        if (!found || candidate < *found)
            found = candidate;
    }
    return found;
}
} // namespace

std::optional<QString> findTrack(const QStringList& names, const QString& name,
                                 QStringList* alike) {
    if (!isBareName(name))
        return std::nullopt;
    if (names.contains(name))
        return name;
    return lowestAlike(names, name, alike);
}

TrackNames::TrackNames(const QStringList& names) {
    m_exact.reserve(names.size());
    for (const QString& name : names) {
        m_exact.insert(name);
        m_folded[name.toCaseFolded()].append(name);
    }
}

std::optional<QString> TrackNames::find(const QString& name, QStringList* alike) const {
    if (!isBareName(name))
        return std::nullopt;
    if (m_exact.contains(name))
        return name;
    const auto same = m_folded.constFind(name.toCaseFolded());
    if (same == m_folded.cend())
        return std::nullopt;
    // The folded name finds the candidates; the rule findTrack follows
    // decides among them, so both always agree.
    return lowestAlike(*same, name, alike);
}

// Compares the files, not the texts: two spellings can name one file.
bool sameFile(const QString& a, const QString& b) {
    // With an error code passed, a missing file gives false instead of an exception.
    std::error_code ignored;
    return std::filesystem::equivalent(QFileInfo(a).filesystemFilePath(),
                                       QFileInfo(b).filesystemFilePath(), ignored);
}

} // namespace Game
