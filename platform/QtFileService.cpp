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
    if (QFileInfo::exists(QDir(folder).filePath(name)))
        return name;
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
    const QRegularExpression matcher(QRegularExpression::wildcardToRegularExpression(wildcard),
                                     QRegularExpression::CaseInsensitiveOption);

    // Regular files (or links to them) only, matched without regard to letter
    // case, as a game's BATTLE.MP3 is as much a track as battle.mp3. Hidden
    // files stay hidden, as in a file manager.
    FileListing listing;
    std::error_code error;
    for (fs::directory_iterator it(toPath(folder), error), end; !error && it != end;
         it.increment(error)) {
        const RawName entry = decodeName(it->path().filename());
        if (entry.text.startsWith(u'.') || !matcher.match(entry.text).hasMatch())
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
