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

namespace {

// The names a wildcard takes. "*.mp3" and the like (several joined by ';')
// are compared as endings: listings run on worker threads too, and on MinGW
// builds a thread that matched a QRegularExpression crashes as it ends (Qt's
// thread-local JIT stack outlives the thread's storage there).
class NameFilter {
public:
    explicit NameFilter(const QString& wildcard) {
        const QStringList patterns = wildcard.split(u';', Qt::SkipEmptyParts);
        for (const QString& pattern : patterns) {
            const QString ending = pattern.mid(1);
            if (pattern.startsWith(u'*') && !ending.contains(u'*') && !ending.contains(u'?') &&
                !ending.contains(u'['))
                m_endings << ending;
        }
        m_byEnding = !patterns.isEmpty() && m_endings.size() == patterns.size();
        if (!m_byEnding) {
            QStringList expressions;
            for (const QString& pattern : patterns)
                expressions << QRegularExpression::wildcardToRegularExpression(pattern);
            m_matcher = QRegularExpression(expressions.join(u'|'),
                                           QRegularExpression::CaseInsensitiveOption);
        }
        // ASCII endings are compared on the name's bytes: most names in a
        // game's folder are not wanted and are never decoded. The last byte
        // of a wanted name, in either case: one table look-up turns away
        // most names before any ending is compared.
        m_asciiEndings = m_byEnding;
        for (const QString& ending : m_endings) {
            m_asciiEndings = m_asciiEndings && !ending.isEmpty() &&
                             std::all_of(ending.begin(), ending.end(),
                                         [](QChar c) { return c.unicode() < 0x80; });
            m_endingBytes << ending.toLatin1();
            if (!ending.isEmpty()) {
                const QByteArray last = m_endingBytes.back().right(1);
                m_lastBytes[uchar(last.toLower().front())] = true;
                m_lastBytes[uchar(last.toUpper().front())] = true;
            }
        }
    }

    bool matches(const QString& name) const {
        if (!m_byEnding)
            return m_matcher.match(name).hasMatch();
        return std::any_of(m_endings.begin(), m_endings.end(), [&name](const QString& ending) {
            return name.endsWith(ending, Qt::CaseInsensitive);
        });
    }

    // Whether a name's bytes, not decoded yet, are surely not wanted.
    bool turnsAway(QByteArrayView bytes) const {
        if (!m_asciiEndings)
            return false;
        if (bytes.isEmpty() || !m_lastBytes[uchar(bytes.back())])
            return true;
        return std::none_of(
            m_endingBytes.begin(), m_endingBytes.end(), [bytes](const QByteArray& ending) {
                return bytes.size() >= ending.size() &&
                       qstrnicmp(bytes.data() + bytes.size() - ending.size(), ending.size(),
                                 ending.constData(), ending.size()) == 0;
            });
    }

private:
    QStringList m_endings;
    bool m_byEnding = false;
    QRegularExpression m_matcher;
    bool m_asciiEndings = false;
    QList<QByteArray> m_endingBytes;
    std::array<bool, 256> m_lastBytes{};
};

// The names a listing finds: ordered as a file manager lists them, put in
// order as they are found, or as read.
class FoundNames {
public:
    FoundNames(FileListing& listing, ListingOrder order)
        : m_listing(listing), m_inOrder(order == ListingOrder::FileManager) {}
    void add(const RawName& entry) {
        if (!entry.valid)
            ++m_listing.unlistable;
        else if (m_inOrder)
            m_ordered.add(entry.text);
        else
            m_listing.names.push_back(entry.text);
    }
    void finish() {
        if (m_inOrder)
            m_listing.names = m_ordered.take();
    }

private:
    FileListing& m_listing;
    bool m_inOrder;
    FileManagerOrder m_ordered;
};

#ifdef Q_OS_WIN
// The system's own search on the long-path form: std::filesystem under
// MinGW makes the path absolute within MAX_PATH and, past it, lists the
// current folder instead, without a word.
Result listMatching(const QString& folder, const NameFilter& filter, FoundNames& found) {
    const QString where = folder.isEmpty() ? QStringLiteral(".") : folder;
    const std::wstring pattern = WindowsSystemPath(where) + L"\\*";
    WIN32_FIND_DATAW data{};
    HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            return unlistable(folder, systemText(error));
        return {};
    }
    do {
        const RawName entry{QString::fromWCharArray(data.cFileName), true};
        if (entry.text.startsWith(u'.') || !filter.matches(entry.text) ||
            (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        // A link counts where what it shows is a file.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
            !QFileInfo(where + u'/' + entry.text).isFile())
            continue;
        found.add(entry);
    } while (::FindNextFileW(search, &data));
    const DWORD ended = ::GetLastError();
    ::FindClose(search);
    if (ended != ERROR_NO_MORE_FILES)
        return unlistable(folder, systemText(ended));
    return {};
}
#else
// readdir itself: std::filesystem builds and splits a path object for every
// entry, which for a folder of thousands costs more than the read. The
// entry's type comes with its name; only links (and file systems that do not
// say) are looked at.
Result listMatching(const QString& folder, const NameFilter& filter, FoundNames& found) {
    DIR* dir = ::opendir(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder));
    if (!dir)
        return errno != ENOENT ? unlistable(folder, systemText(errno)) : Result{};
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    Result result;
    for (;;) {
        // readdir says an error only through errno, with no entry.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                result = unlistable(folder, systemText(errno));
            break;
        }
        const QByteArrayView bytes(entry->d_name);
        if (entry->d_name[0] == '.' || filter.turnsAway(bytes))
            continue;
        utf8.resetState(); // an error is kept until then
        const QString text = utf8.decode(bytes);
        if (!filter.matches(text))
            continue;
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat facts {};
            regular =
                ::fstatat(::dirfd(dir), entry->d_name, &facts, 0) == 0 && S_ISREG(facts.st_mode);
        }
        if (regular)
            found.add({text, !utf8.hasError()});
    }
    ::closedir(dir);
    return result;
}
#endif
} // namespace

FileListing QtFileService::listFiles(const QString& folder, const QString& wildcard,
                                     ListingOrder order) {
    // Regular files (or links to them) only, matched without regard to letter
    // case, as a game's BATTLE.MP3 is as much a track as battle.mp3. Hidden
    // files stay hidden, as in a file manager.
    const NameFilter filter(wildcard);
    FileListing listing;
    FoundNames found(listing, order);
    listing.result = listMatching(folder, filter, found);
    found.finish();
    return listing;
}
