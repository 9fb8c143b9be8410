// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/FolderEntries.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>

#ifdef Q_OS_WIN
#include "platform/WindowsPath.h"

#include <windows.h>

#include <string>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace {
#ifdef Q_OS_WIN
// False stands both for a failed read and for more than `atMost` entries; a negative `atMost` sets
// no limit. Entries gathered before a failure stay in the vector for the caller to drop.
bool readEntries(const QString& folder, std::vector<FolderEntry>& entries, qsizetype atMost) {
    const std::wstring pattern = WindowsSystemPath(folder) + L"\\*";
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        // `continue` in a do-while goes on to the condition, so the search still advances to the
        // next entry.
        if (name == QStringLiteral(".") || name == QStringLiteral(".."))
            continue;
        const DWORD attributes = found.dwFileAttributes;
        // The reparse point is tested first because a link to a folder carries the folder
        // attribute as well.
        const EntryKind kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? EntryKind::Link
                               : (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? EntryKind::Folder
                                                                           : EntryKind::File;
        entries.push_back({name, kind});
        if (atMost >= 0 && qsizetype(entries.size()) > atMost) {
            ::FindClose(search);
            return false;
        }
    } while (::FindNextFileW(search, &found));
    // Asked before the search is closed, as closing may change the last error. Any other code
    // means the listing broke off early.
    const bool whole = ::GetLastError() == ERROR_NO_MORE_FILES;
    ::FindClose(search);
    return whole;
}
#else
// Most names are ASCII, taken as they are; only the rest decoded. False for
// a name that is no UTF-8.
bool decodeName(QByteArrayView bytes, QStringDecoder& utf8, QString& name) {
    // Below 0x80, Latin-1 and UTF-8 agree. The cast matters where char is signed: byte 0xC3 would
    // be negative there and pass as ASCII.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; })) {
        name = QString::fromLatin1(bytes);
        return true;
    }
    utf8.resetState(); // an error is kept until then
    name = utf8.decode(bytes);
    return !utf8.hasError();
}

// Takes the kind from the entry itself where the file system gives it, which saves a system call
// per name.
EntryKind kindOf(DIR* dir, const dirent& found) {
    unsigned char type = found.d_type;
    if (type == DT_UNKNOWN) {
        // Some file systems (and older XFS) do not say: asked, not followed.
        struct stat facts {};
        // Looked up relative to the open folder, so no path is built. If this fails, the type
        // stays unknown and the entry is listed as Other.
        if (::fstatat(::dirfd(dir), found.d_name, &facts, AT_SYMLINK_NOFOLLOW) == 0)
            type = S_ISREG(facts.st_mode)   ? DT_REG
                   : S_ISDIR(facts.st_mode) ? DT_DIR
                   : S_ISLNK(facts.st_mode) ? DT_LNK
                                            : DT_UNKNOWN;
    }
    return type == DT_REG   ? EntryKind::File
           : type == DT_DIR ? EntryKind::Folder
           : type == DT_LNK ? EntryKind::Link
                            : EntryKind::Other;
}

// Names that are not UTF-8 are passed over: they neither count towards `atMost` nor make the read
// a failure.
bool readEntries(const QString& folder, std::vector<FolderEntry>& entries, qsizetype atMost) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    bool whole = true;
    for (;;) {
        // readdir says an error only through errno, with no entry.
        errno = 0;
        const dirent* found = ::readdir(dir);
        if (!found) {
            // Zero here means the end of the folder, anything else a read that broke off.
            whole = errno == 0;
            break;
        }
        const QByteArrayView bytes(found->d_name);
        QString name;
        if (bytes == "." || bytes == ".." || !decodeName(bytes, utf8, name))
            continue;
        entries.push_back({std::move(name), kindOf(dir, *found)});
        // Checked after adding, so exactly `atMost` entries are fine: with 2, the third one ends
        // the read.
        if (atMost >= 0 && qsizetype(entries.size()) > atMost) {
            whole = false;
            break;
        }
    }
    ::closedir(dir);
    return whole;
}
#endif
} // namespace

// The caller gets all entries or none: what the vector held before is dropped first, and a partial
// list is dropped on failure. True with an empty vector therefore means nothing listable was
// found.
bool ReadFolderEntries(const QString& folder, std::vector<FolderEntry>& entries, qsizetype atMost) {
    entries.clear();
    const bool whole = readEntries(folder, entries, atMost);
    if (!whole)
        entries.clear();
    return whole;
}
