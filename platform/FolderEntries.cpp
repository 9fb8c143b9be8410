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

bool ReadFolderEntries(const QString& folder, std::vector<FolderEntry>& entries, qsizetype atMost) {
    const auto tooMany = [&] { return atMost >= 0 && qsizetype(entries.size()) > atMost; };
    entries.clear();
#ifdef Q_OS_WIN
    const std::wstring pattern = WindowsSystemPath(folder) + L"\\*";
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool whole = false;
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name == QStringLiteral(".") || name == QStringLiteral(".."))
            continue;
        const DWORD attributes = found.dwFileAttributes;
        const EntryKind kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? EntryKind::Link
                               : (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? EntryKind::Folder
                                                                           : EntryKind::File;
        entries.push_back({name, kind});
        if (tooMany()) {
            ::FindClose(search);
            entries.clear();
            return false;
        }
    } while (::FindNextFileW(search, &found));
    whole = ::GetLastError() == ERROR_NO_MORE_FILES;
    ::FindClose(search);
    if (!whole)
        entries.clear();
    return whole;
#else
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
            whole = errno == 0;
            break;
        }
        const QByteArrayView bytes(found->d_name);
        if (bytes == "." || bytes == "..")
            continue;
        // Most names are ASCII, taken as they are; only the rest decoded.
        QString name;
        if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; })) {
            name = QString::fromLatin1(bytes);
        } else {
            utf8.resetState(); // an error is kept until then
            name = utf8.decode(bytes);
            if (utf8.hasError())
                continue;
        }
        unsigned char type = found->d_type;
        if (type == DT_UNKNOWN) {
            // Some file systems (and older XFS) do not say: asked, not followed.
            struct stat facts {};
            if (::fstatat(::dirfd(dir), found->d_name, &facts, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISREG(facts.st_mode)   ? DT_REG
                       : S_ISDIR(facts.st_mode) ? DT_DIR
                       : S_ISLNK(facts.st_mode) ? DT_LNK
                                                : DT_UNKNOWN;
        }
        const EntryKind kind = type == DT_REG   ? EntryKind::File
                               : type == DT_DIR ? EntryKind::Folder
                               : type == DT_LNK ? EntryKind::Link
                                                : EntryKind::Other;
        entries.push_back({std::move(name), kind});
        if (tooMany()) {
            whole = false;
            break;
        }
    }
    ::closedir(dir);
    if (!whole)
        entries.clear();
    return whole;
#endif
}
