// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/QtFileService.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A name as the file system holds it, and whether it is valid UTF-8. Qt turns
// names into QStrings lossily, so the check needs the raw bytes.
struct RawName {
    QString text;
    bool valid = true;
};

RawName decodeName(const fs::path& name) {
#ifdef Q_OS_WIN
    return {QString::fromStdWString(name.native()), true};
#else
    const std::string& bytes = name.native();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    return {text, !utf8.hasError()};
#endif
}

fs::path toPath(const QString& folder) {
    return QFileInfo(folder.isEmpty() ? QStringLiteral(".") : folder).filesystemFilePath();
}

} // namespace

bool QtFileService::fileExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString QtFileService::entryNameIgnoringCase(const QString& folder, const QString& name) {
    if (name.isEmpty())
        return {};
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    // Where names differing in case are different files, the name itself is
    // the spelling on disk; elsewhere the system would find it in any case.
    if (QFileInfo::exists(QDir(folder).filePath(name)))
        return name;
#endif
    // Without an exact match, the first spelling in code-point order, so the
    // answer does not depend on the order the directory happens to hold.
    QString found;
    std::error_code error;
    for (fs::directory_iterator it(toPath(folder), error), end; !error && it != end;
         it.increment(error)) {
        const RawName entry = decodeName(it->path().filename());
        if (entry.valid && entry.text.compare(name, Qt::CaseInsensitive) == 0 &&
            (found.isEmpty() || entry.text < found))
            found = entry.text;
    }
    return found;
}

FileListing QtFileService::listFiles(const QString& folder, const QString& wildcard) {
    // "*.mp3" and the like are compared as an ending: listings run on worker
    // threads too, and on MinGW builds a thread that matched a
    // QRegularExpression crashes as it ends (Qt's thread-local JIT stack
    // outlives the thread's storage there).
    const QString ending = wildcard.mid(1);
    const bool byEnding = wildcard.startsWith(u'*') && !ending.contains(u'*') &&
                          !ending.contains(u'?') && !ending.contains(u'[');
    const QRegularExpression matcher(
        byEnding ? QString() : QRegularExpression::wildcardToRegularExpression(wildcard),
        QRegularExpression::CaseInsensitiveOption);
    const auto matches = [&](const QString& name) {
        return byEnding ? name.endsWith(ending, Qt::CaseInsensitive)
                        : matcher.match(name).hasMatch();
    };

    // Regular files (or links to them) only, matched without regard to letter
    // case, as a game's BATTLE.MP3 is as much a track as battle.mp3. Hidden
    // files stay hidden, as in a file manager.
    FileListing listing;
    std::error_code error;
    for (fs::directory_iterator it(toPath(folder), error), end; !error && it != end;
         it.increment(error)) {
        const RawName entry = decodeName(it->path().filename());
        if (entry.text.startsWith(u'.') || !matches(entry.text))
            continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        if (entry.valid)
            listing.names << entry.text;
        else
            ++listing.unlistable;
    }

    // Ordered as a file manager lists them: letter case ignored, runs of digits
    // compared as numbers (track2 before track10).
    // Qt collates the C locale by code point, ignoring numeric mode; a plain
    // English collation stands in for it.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::stable_sort(listing.names.begin(), listing.names.end(),
                     [&collator](const QString& a, const QString& b) {
                         const int order = collator.compare(a, b);
                         return order != 0 ? order < 0 : a < b;
                     });
    return listing;
}
