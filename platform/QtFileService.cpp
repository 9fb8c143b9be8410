// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/QtFileService.h"

#include "platform/FileManagerOrder.h"
#include "platform/FileSpelling.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include "platform/WindowsPath.h"

#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace {

// A name as the file system holds it, and whether it is valid UTF-8. Qt turns
// names into QStrings lossily, so the check needs the raw bytes.
struct RawName {
    QString text;
    bool valid = true;
};

#ifdef Q_OS_WIN
QString systemText(DWORD error) {
    return qt_error_string(int(error));
}
#else
QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}
#endif

Result unlistable(const QString& folder, const QString& why) {
    return {Failure::FolderUnlistable, why, QDir::cleanPath(folder)};
}

} // namespace

bool QtFileService::fileExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString QtFileService::entryNameIgnoringCase(const QString& folder, const QString& name) {
    // As the folder's listing spells it, also where the volume would open
    // the name in any case; without an exact match, the first spelling in
    // code-point order, so the answer does not depend on the order the
    // directory happens to hold.
    return ListedSpelling(folder.isEmpty() ? QStringLiteral(".") : folder, name);
}

FileListing QtFileService::listFiles(const QString& folder, const QString& wildcard,
                                     ListingOrder order) {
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
    FileManagerOrder ordered;
    const bool inOrder = order == ListingOrder::FileManager;
    const auto add = [&](const RawName& entry) {
        if (!entry.valid)
            ++listing.unlistable;
        else if (inOrder)
            ordered.add(entry.text);
        else
            listing.names.push_back(entry.text);
    };
#ifdef Q_OS_WIN
    // The system's own search on the long-path form: std::filesystem under
    // MinGW makes the path absolute within MAX_PATH and, past it, lists the
    // current folder instead, without a word.
    const QString where = folder.isEmpty() ? QStringLiteral(".") : folder;
    const std::wstring pattern = WindowsSystemPath(where) + L"\\*";
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            listing.result = unlistable(folder, systemText(error));
        return listing;
    }
    do {
        const RawName entry{QString::fromWCharArray(found.cFileName), true};
        if (entry.text.startsWith(u'.') || !matches(entry.text) ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        // A link counts where what it shows is a file.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
            !QFileInfo(where + u'/' + entry.text).isFile())
            continue;
        add(entry);
    } while (::FindNextFileW(search, &found));
    const DWORD ended = ::GetLastError();
    ::FindClose(search);
    if (ended != ERROR_NO_MORE_FILES)
        listing.result = unlistable(folder, systemText(ended));
#else
    // readdir itself: std::filesystem builds and splits a path object for
    // every entry, which for a folder of thousands costs more than the read.
    // The entry's type comes with its name; only links (and file systems that
    // do not say) are looked at.
    DIR* dir = ::opendir(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder));
    if (!dir) {
        if (errno != ENOENT)
            listing.result = unlistable(folder, systemText(errno));
        return listing;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // ASCII endings are compared on the name's bytes: most names in a game's
    // folder are not wanted and are never decoded.
    bool asciiEndings = byEnding;
    QList<QByteArray> endingBytes;
    // The last byte of a wanted name, in either case: one table look-up turns
    // away most names before any ending is compared.
    std::array<bool, 256> lastBytes{};
    for (const QString& ending : endings) {
        asciiEndings =
            asciiEndings && !ending.isEmpty() &&
            std::all_of(ending.begin(), ending.end(), [](QChar c) { return c.unicode() < 0x80; });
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
    for (;;) {
        // readdir says an error only through errno, with no entry.
        errno = 0;
        const dirent* found = ::readdir(dir);
        if (!found) {
            if (errno != 0)
                listing.result = unlistable(folder, systemText(errno));
            break;
        }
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

    if (inOrder)
        listing.names = ordered.take();
    return listing;
}
