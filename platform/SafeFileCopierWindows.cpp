// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The copier for Windows, with the system's own calls: the new file is written
// beside the track, flushed, given the track's attributes, and then renamed
// over the track through its own handle. A track the running game holds open
// is refused before anything is written.

#include "platform/SafeFileCopier.h"
#include "platform/SafeFileCopierInternal.h"
#include "platform/WindowsPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <windows.h>

#include <cstring>
#include <tuple>
#include <vector>

using namespace SafeCopy;

namespace {

QString systemText(DWORD error) {
    return qt_error_string(int(error));
}

bool isSharingError(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_USER_MAPPED_FILE || error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

// Others hold a track for a moment too: this program's own loudness reader,
// a virus scanner, the search indexer. A call refused for sharing is tried
// again for up to two seconds; the running game holds on longer than that.
template <typename Call>
bool retriedWhileShared(const Call& call, bool (*shared)(DWORD) = isSharingError) {
    constexpr int kTries = 20;
    constexpr DWORD kPauseMs = 100;
    for (int tried = 1;; ++tried) {
        if (call())
            return true;
        const DWORD error = ::GetLastError();
        if (!shared(error) || tried == kTries) {
            ::SetLastError(error);
            return false;
        }
        ::Sleep(kPauseMs);
    }
}

// What a failed call on the target or the new file beside it means to the user.
Result targetFailure(DWORD error, const QString& target) {
    if (isSharingError(error))
        return failure(Failure::TargetInUse, systemText(error), target);
    // As on the other systems, a file larger than the quota or the file
    // system allows does not fit, as on a full disk.
    constexpr DWORD kDiskQuotaExceeded = 1295; // ERROR_DISK_QUOTA_EXCEEDED, not in MinGW's headers
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ||
        error == kDiskQuotaExceeded || error == ERROR_FILE_TOO_LARGE)
        return failure(Failure::DiskFull, systemText(error));
    if (error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_BUFFER_OVERFLOW)
        return failure(Failure::PathTooLong, systemText(error), target);
    if (error == ERROR_PATH_NOT_FOUND)
        return failure(Failure::TargetFolderMissing, systemText(error),
                       QFileInfo(target).absolutePath());
    return failure(Failure::WriteFailed, systemText(error));
}

class Handle {
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { close(); }
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }
    void reset(HANDLE handle) {
        close();
        m_handle = handle;
    }
    void close() {
        if (valid())
            ::CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_handle;
};

SourceIdentity identityOf(HANDLE handle) {
    SourceIdentity identity;
    BY_HANDLE_FILE_INFORMATION facts{};
    if (!::GetFileInformationByHandle(handle, &facts))
        return identity;
    // A file removed while we hold it open lives on, nameless, until we close
    // it: that is a removed file, whatever its bytes.
    FILE_STANDARD_INFO standard{};
    const bool removed =
        ::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) &&
        standard.DeletePending;
    identity.valid = (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && !removed;
    identity.size = std::int64_t((std::uint64_t(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow);
    // 100 ns ticks: compared only with each other.
    identity.modifiedNs = std::int64_t((std::uint64_t(facts.ftLastWriteTime.dwHighDateTime) << 32) |
                                       facts.ftLastWriteTime.dwLowDateTime);
    identity.volume = facts.dwVolumeSerialNumber;
    identity.index = (std::uint64_t(facts.nFileIndexHigh) << 32) | facts.nFileIndexLow;
    return identity;
}

SourceIdentity identityOf(const QString& path) {
    Handle file(::CreateFileW(WindowsSystemPath(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file.valid() ? identityOf(file.get()) : SourceIdentity{};
}

// Replacing the track deletes its name; a program that holds it open without
// letting others delete it (the running game) refuses that. A short hold is
// waited out.
Result waitForDeleteAccess(const std::wstring& path, const QString& target) {
    Handle probe(INVALID_HANDLE_VALUE);
    if (!retriedWhileShared([&] {
            probe.reset(::CreateFileW(
                path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            return probe.valid();
        }))
        return targetFailure(::GetLastError(), target);
    return {};
}

// The longest name a folder entry may have on NTFS, exFAT and FAT's long names.
constexpr qsizetype kLongestName = 255;

// Whether a folder or file name in `path` is longer than any can be. Said
// plainly before a call, which would report it in several ways, "file not
// found" among them.
bool hasOverlongName(const QString& path) {
    for (const QStringView name : QStringView(path).split(u'/'))
        for (const QStringView part : name.split(u'\\'))
            if (part.size() > kLongestName)
                return true;
    return false;
}

Result checkTarget(const QString& target) {
    if (hasOverlongName(target))
        return failure(Failure::PathTooLong, {}, target);
    const std::wstring path = WindowsSystemPath(target);
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return {};
        if (error == ERROR_PATH_NOT_FOUND)
            return failure(Failure::TargetFolderMissing, {}, QFileInfo(target).absolutePath());
        return targetFailure(error, target);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return failure(Failure::TargetIsFolder, {}, target);
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return failure(Failure::TargetReadOnly, {}, target);
    // Better said now than after the copy.
    return waitForDeleteAccess(path, target);
}

// Renames the file behind the handle over the track. Through the handle,
// because the new file stays open and shared with nobody until it is in
// place: closed first, another copy's sweep of leftovers beside it could
// remove it before the rename.
bool renameOver(HANDLE handle, const std::wstring& target) {
    const auto nameBytes = DWORD(target.size() * sizeof(wchar_t));
    // The name is also read up to its terminating zero by some implementations.
    std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFO) + nameBytes + sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = nameBytes;
    std::memcpy(info->FileName, target.c_str(), nameBytes + sizeof(wchar_t));
    return ::SetFileInformationByHandle(handle, FileRenameInfo, info, DWORD(buffer.size())) !=
           FALSE;
}

// Puts the flushed new file in the track's place once nobody holds the track.
// ReplaceFileW would keep the track's own security too, but Wine's leaves a
// copy of the track beside it when it is refused half way; the new file gets
// the folder's inherited security, as the game's installer's files do, and
// the track's attributes were set on it.
Result putInPlace(HANDLE handle, const QString& target) {
    const std::wstring path = WindowsSystemPath(target);
    if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        if (Result free = waitForDeleteAccess(path, target); !free.ok())
            return free;
    }
    // The track may be opened again between the wait and the rename (another
    // copy of this program reading it, a scanner); a rename over a file that
    // anyone holds open is refused as "access denied", not as sharing. The
    // track was found deletable just now, so that refusal is waited out too.
    const auto sharedOrDenied = [](DWORD error) {
        return isSharingError(error) || error == ERROR_ACCESS_DENIED;
    };
    if (retriedWhileShared([&] { return renameOver(handle, path); }, +sharedOrDenied)) {
        // Flushed again under its new name (see FolderFlush.h). The track
        // holds the new bytes from here on: a refused flush cannot take that
        // back.
        std::ignore = ::FlushFileBuffers(handle);
        return {};
    }
    return targetFailure(::GetLastError(), target);
}

// Removes the temporary file unless it was put in the track's place.
class TemporaryFile {
public:
    explicit TemporaryFile(const QString& target)
        : m_path(WindowsSystemPath(temporaryNameBeside(target))) {}
    ~TemporaryFile() {
        if (m_handle.valid() && !m_kept) {
            // Removed by its handle, so it can only be this file.
            FILE_DISPOSITION_INFO remove{TRUE};
            if (!::SetFileInformationByHandle(m_handle.get(), FileDispositionInfo, &remove,
                                              sizeof remove)) {
                m_handle.close();
                ::DeleteFileW(m_path.c_str());
            }
        }
        m_handle.close();
    }
    DWORD create() {
        // Hidden until it is whole; shared with nobody until it is in place, so
        // another copy's sweep below cannot remove it.
        m_handle.reset(::CreateFileW(m_path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                     nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
        return m_handle.valid() ? ERROR_SUCCESS : ::GetLastError();
    }
    // Makes it a symbolic link holding `text` and holds the link itself.
    Result createLink(const std::wstring& text, bool toFolder, const QString& target) {
        if (!::CreateSymbolicLinkW(m_path.c_str(), text.c_str(),
                                   (toFolder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                                       SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
            return targetFailure(::GetLastError(), target);
        m_handle.reset(
            ::CreateFileW(m_path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        // Some implementations (Wine's) report success and make nothing.
        if (!m_handle.valid()) {
            ::DeleteFileW(m_path.c_str());
            return failure(Failure::WriteFailed,
                           QStringLiteral("CreateSymbolicLinkW made no link"));
        }
        return {};
    }
    HANDLE handle() const { return m_handle.get(); }
    void keep() { m_kept = true; }

private:
    std::wstring m_path;
    Handle m_handle{INVALID_HANDLE_VALUE};
    bool m_kept = false;
};

// Windows has no unnamed files: a copy cut short by a crash or a kill leaves
// its temporary file beside the track. The next copy into that folder removes
// them; another copy's file is open and shared with nobody until it is in
// place, so the system refuses to remove it.
void removeLeftovers(const QString& target) {
    const QString folder = QFileInfo(target).absolutePath();
    const std::wstring pattern = WindowsSystemPath(folder + u'/' + kTemporaryPrefix + u'*');
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            ::DeleteFileW(
                WindowsSystemPath(folder + u'/' + QString::fromWCharArray(found.cFileName))
                    .c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

} // namespace

Result SafeFileCopier::copyReplacing(const QString& source, const QString& target,
                                     const CopyProgressRoutine& progress,
                                     const BytePatches& patches, const CommitCheck& beforeCommit) {
    Handle in(::CreateFileW(WindowsSystemPath(source).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in.valid() && hasOverlongName(source))
        return failure(Failure::PathTooLong, {}, source);
    if (!in.valid()) {
        const DWORD error = ::GetLastError();
        return failure(error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_BUFFER_OVERFLOW
                           ? Failure::PathTooLong
                           : Failure::SourceUnreadable,
                       systemText(error), source);
    }
    const SourceIdentity before = identityOf(in.get());
    if (!before.valid)
        return failure(Failure::SourceUnreadable, {}, source);
    const auto total = std::int64_t(before.size);

    if (Result checked = checkTarget(target); !checked.ok())
        return checked;
    removeLeftovers(target);
    TemporaryFile out(target);
    if (const DWORD error = out.create(); error != ERROR_SUCCESS)
        return targetFailure(error, target);

    if (progress(total, 0) != Progress::Continue)
        return failure(Failure::Cancelled, {});
    QByteArray chunk(kChunkSize, Qt::Uninitialized);
    std::int64_t copied = 0;
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(in.get(), chunk.data(), DWORD(chunk.size()), &read, nullptr))
            return failure(Failure::SourceUnreadable, systemText(::GetLastError()), source);
        if (read == 0)
            break;
        if (!patches.empty())
            ApplyBytePatches(patches, copied, chunk.data(), read);
        DWORD written = 0;
        if (!::WriteFile(out.handle(), chunk.constData(), read, &written, nullptr))
            return targetFailure(::GetLastError(), target);
        if (written != read)
            return failure(Failure::DiskFull, {});
        copied += read;
        if (progress(total, copied) != Progress::Continue)
            return failure(Failure::Cancelled, {});
    }
    // The open handle still reads a file that was replaced meanwhile; the
    // user expects the file that the row names now.
    if (!SourceUnchanged(before, identityOf(in.get()), identityOf(source), copied))
        return failure(Failure::SourceChanged, {}, source);
    if (!::FlushFileBuffers(out.handle()))
        return targetFailure(::GetLastError(), target);
    // The track's attributes, which a rename does not carry over.
    DWORD attributes = ::GetFileAttributesW(WindowsSystemPath(target).c_str());
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    attributes = attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes & kKept;
    FILE_BASIC_INFO basic{}; // times left at zero stay as they are
    basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(out.handle(), FileBasicInfo, &basic, sizeof basic))
        return targetFailure(::GetLastError(), target);
    if (beforeCommit) {
        if (Result agreed = beforeCommit(); !agreed.ok())
            return agreed;
    }
    Result placed = putInPlace(out.handle(), target);
    if (placed.ok())
        out.keep();
    return placed;
}

Result SafeFileCopier::checkReplaceable(const QString& target) {
    return checkTarget(target);
}

Result SafeFileCopier::linkReplacing(const QString& linkText, const QString& target) {
    // The same checks as before a copy; a read-only track is replaced by name
    // as a link, which does not write it.
    if (Result checked = checkTarget(target);
        !checked.ok() && checked.failure != Failure::TargetReadOnly)
        return checked;
    removeLeftovers(target);
    // A relative link is read from the folder it sits in, with either separator.
    const std::wstring text = QDir::toNativeSeparators(linkText).toStdWString();
    const bool toFolder = QFileInfo(QFileInfo(target).absoluteDir(), linkText).isDir();
    TemporaryFile link(target);
    if (Result made = link.createLink(text, toFolder, target); !made.ok())
        return made;
    Result placed = putInPlace(link.handle(), target);
    if (placed.ok())
        link.keep();
    return placed;
}
