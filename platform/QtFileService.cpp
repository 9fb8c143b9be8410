// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/QtFileService.h"

#include "platform/FileManagerOrder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <array>
#include <filesystem>
#include <system_error>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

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
    // "*.mp3" and the like (several joined by ';') are compared as endings:
    // listings run on worker threads too, and on MinGW builds a thread that
    // matched a QRegularExpression crashes as it ends (Qt's thread-local JIT
    // stack outlives the thread's storage there).
    const QStringList patterns = wildcard.split(u';', Qt::SkipEmptyParts);
    QStringList endings;
    for (const QString& pattern : patterns) {
        const QString ending = pattern.mid(1);
        if (pattern.startsWith(u'*') && !ending.contains(u'*') && !ending.contains(u'?') &&
            !ending.contains(u'['))
            endings << ending;
    }
    const bool byEnding = !patterns.isEmpty() && endings.size() == patterns.size();
    QStringList expressions;
    if (!byEnding) {
        for (const QString& pattern : patterns)
            expressions << QRegularExpression::wildcardToRegularExpression(pattern);
    }
    const QRegularExpression matcher(byEnding ? QString() : expressions.join(u'|'),
                                     QRegularExpression::CaseInsensitiveOption);
    const auto matches = [&](const QString& name) {
        if (!byEnding)
            return matcher.match(name).hasMatch();
        for (const QString& ending : endings) {
            if (name.endsWith(ending, Qt::CaseInsensitive))
                return true;
        }
        return false;
    };

    // Regular files (or links to them) only, matched without regard to letter
    // case, as a game's BATTLE.MP3 is as much a track as battle.mp3. Hidden
    // files stay hidden, as in a file manager.
    FileListing listing;
    // Ordered as a file manager lists them, put in order as they are found.
    FileManagerOrder order;
    const auto add = [&](const RawName& entry) {
        if (entry.valid)
            order.add(entry.text);
        else
            ++listing.unlistable;
    };
#ifdef Q_OS_WIN
    std::error_code error;
    for (fs::directory_iterator it(toPath(folder), error), end; !error && it != end;
         it.increment(error)) {
        const RawName entry = decodeName(it->path().filename());
        if (entry.text.startsWith(u'.') || !matches(entry.text))
            continue;
        std::error_code typeError;
        if (it->is_regular_file(typeError))
            add(entry);
    }
#else
    // readdir itself: std::filesystem builds and splits a path object for
    // every entry, which for a folder of thousands costs more than the read.
    // The entry's type comes with its name; only links (and file systems that
    // do not say) are looked at.
    DIR* dir = ::opendir(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder));
    if (!dir)
        return listing;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // ASCII endings are compared on the name's bytes: most names in a game's
    // folder are not wanted and are never decoded.
    bool asciiEndings = byEnding;
    QList<QByteArray> endingBytes;
    // The last byte of a wanted name, in either case: one table look-up turns
    // away most names before any ending is compared.
    std::array<bool, 256> lastBytes{};
    for (const QString& ending : endings) {
        asciiEndings = asciiEndings && QtPrivate::isAscii(ending) && !ending.isEmpty();
        endingBytes << ending.toLatin1();
        if (!ending.isEmpty()) {
            const QByteArray last = endingBytes.back().right(1);
            lastBytes[uchar(last.toLower().front())] = true;
            lastBytes[uchar(last.toUpper().front())] = true;
        }
    }
    const auto endsWell = [&endingBytes, &lastBytes](QByteArrayView bytes) {
        if (bytes.isEmpty() || !lastBytes[uchar(bytes.back())])
            return false;
        for (const QByteArray& ending : endingBytes) {
            if (bytes.size() >= ending.size() &&
                qstrnicmp(bytes.data() + bytes.size() - ending.size(), ending.size(),
                          ending.constData(), ending.size()) == 0)
                return true;
        }
        return false;
    };
    while (const dirent* found = ::readdir(dir)) {
        if (found->d_name[0] == '.')
            continue;
        const QByteArrayView bytes(found->d_name);
        if (asciiEndings && !endsWell(bytes))
            continue;
        utf8.resetState(); // an error is kept until then
        const QString text = utf8.decode(bytes);
        const RawName entry{text, !utf8.hasError()};
        if (!matches(entry.text))
            continue;
        bool regular = found->d_type == DT_REG;
        if (found->d_type == DT_LNK || found->d_type == DT_UNKNOWN) {
            struct stat facts {};
            regular =
                ::fstatat(::dirfd(dir), found->d_name, &facts, 0) == 0 && S_ISREG(facts.st_mode);
        }
        if (regular)
            add(entry);
    }
    ::closedir(dir);
#endif

    listing.names = order.take();
    return listing;
}
