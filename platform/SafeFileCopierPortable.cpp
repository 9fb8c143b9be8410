// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The copier for macOS and other systems, with Qt and the standard library and a
// little of each system. Built on Linux too (TESSAROON_PORTABLE_COPY), so it
// runs the same tests as the Linux copier.

#include "platform/FolderFlush.h"
#include "platform/SafeFileCopier.h"
#include "platform/SafeFileCopierInternal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace SafeCopy;

namespace {

Result checkTarget(const QString& target) {
    const QFileInfo info(target);
    if (info.isDir() && !info.isSymLink())
        return failure(Failure::TargetIsFolder, {}, target);
    if (!info.absoluteDir().exists())
        return failure(Failure::TargetFolderMissing, {}, info.absolutePath());
    if (info.isFile() && !info.isSymLink() && !info.isWritable())
        return failure(Failure::TargetReadOnly, {}, target);
    return {};
}

// Why a write or a flush failed. Qt tells a full disk apart (ResourceError)
// but not a file larger than the file system or the process may write, which
// is the same to the user: the track does not fit. Anything else is a failure
// to write, not a full disk.
Failure writeFailureFor(const QFile& out, [[maybe_unused]] int error) {
    if (out.error() == QFile::ResourceError)
        return Failure::DiskFull;
#ifdef Q_OS_WIN
    if (error == ENOSPC)
        return Failure::DiskFull;
#else
    if (error == ENOSPC || error == EFBIG || error == EDQUOT)
        return Failure::DiskFull;
#endif
    if (error == ENAMETOOLONG)
        return Failure::PathTooLong;
    return Failure::WriteFailed;
}

// Which file a path names and what it holds, to tell whether the source was
// removed, replaced or changed while it was copied.
struct FileIdentity {
    bool valid = false;
    qint64 size = 0;
    qint64 modifiedMs = 0;
    std::uint64_t volume = 0;
    std::uint64_t index = 0;

    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const QString& path) {
    FileIdentity identity;
    const QFileInfo info(path);
    if (!info.isFile())
        return identity;
    identity.size = info.size();
    identity.modifiedMs = info.lastModified().toMSecsSinceEpoch();
#ifdef Q_OS_WIN
    HANDLE handle = ::CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return identity;
    BY_HANDLE_FILE_INFORMATION facts{};
    const bool known = ::GetFileInformationByHandle(handle, &facts);
    ::CloseHandle(handle);
    if (!known)
        return identity;
    identity.volume = facts.dwVolumeSerialNumber;
    identity.index = (std::uint64_t(facts.nFileIndexHigh) << 32) | facts.nFileIndexLow;
#else
    struct stat facts {};
    if (::stat(QFile::encodeName(path).constData(), &facts) != 0)
        return identity;
    identity.volume = std::uint64_t(facts.st_dev);
    identity.index = std::uint64_t(facts.st_ino);
#endif
    identity.valid = true;
    return identity;
}

// Gives the new file the track's mode and, where allowed, its owner, as the
// game's installer left them. A failure here is a failure of the replacement:
// a track the game can no longer read is no replacement.
Result keepModeAndOwner(QFile& out, const QString& target) {
#ifdef Q_OS_WIN
    if (QFileInfo(target).isFile() && !out.setPermissions(QFile::permissions(target)))
        return failure(Failure::WriteFailed, out.errorString());
#else
    struct stat facts {};
    if (::stat(QFile::encodeName(target).constData(), &facts) != 0) {
        if (::fchmod(out.handle(), 0644) != 0)
            return failure(Failure::WriteFailed, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    // Someone else's file stays theirs only where the system lets us say so;
    // without that right the copy is the user's, as cp would make it.
    if (::fchown(out.handle(), facts.st_uid, facts.st_gid) != 0 && errno != EPERM)
        return failure(Failure::WriteFailed, QString::fromLocal8Bit(std::strerror(errno)));
    if (::fchmod(out.handle(), facts.st_mode & 07777) != 0)
        return failure(Failure::WriteFailed, QString::fromLocal8Bit(std::strerror(errno)));
#endif
    return {};
}

// Flushes the file's bytes to the disk; the errno of the failure, or 0.
int flushToDisk(QFile& file) {
    if (!file.flush())
        return errno != 0 ? errno : EIO;
#ifdef Q_OS_WIN
    return ::_commit(file.handle()) == 0 ? 0 : errno;
#else
    return ::fsync(file.handle()) == 0 ? 0 : errno;
#endif
}

// std::filesystem::rename replaces the target's name itself, a link included,
// where QFile::rename refuses an existing target.
Result renameOver(const QString& from, const QString& target) {
    std::error_code error;
    std::filesystem::rename(QFileInfo(from).filesystemFilePath(),
                            QFileInfo(target).filesystemFilePath(), error);
    if (error == std::errc::filename_too_long)
        return failure(Failure::PathTooLong, QString::fromStdString(error.message()), target);
    if (error)
        return failure(Failure::WriteFailed, QString::fromStdString(error.message()));
    FlushFolder(QFileInfo(target).absolutePath());
    return {};
}

} // namespace

Result SafeFileCopier::copyReplacing(const QString& source, const QString& target,
                                     const CopyProgressRoutine& progress,
                                     const BytePatches& patches) {
    QFile in(source);
    const FileIdentity before = identityOf(source);
    if (!before.valid || !in.open(QIODevice::ReadOnly))
        return failure(Failure::SourceUnreadable, in.errorString(), source);
    const std::int64_t total = in.size();

    if (Result checked = checkTarget(target); !checked.ok())
        return checked;
    QTemporaryFile out(temporaryNameBeside(target) + QStringLiteral("XXXXXX"));
    if (!out.open()) {
        const int error = errno;
        return failure(writeFailureFor(out, error), out.errorString());
    }

    if (progress(total, 0) != Progress::Continue)
        return failure(Failure::Cancelled, {});
    std::int64_t copied = 0;
    for (;;) {
        QByteArray chunk = in.read(kChunkSize);
        if (!patches.empty())
            ApplyBytePatches(patches, copied, chunk.data(), chunk.size());
        if (chunk.isEmpty()) {
            if (in.error() != QFile::NoError)
                return failure(Failure::SourceUnreadable, in.errorString(), source);
            break;
        }
        errno = 0;
        if (out.write(chunk) != chunk.size()) {
            const int error = errno;
            return failure(writeFailureFor(out, error), out.errorString());
        }
        copied += chunk.size();
        if (progress(total, copied) != Progress::Continue)
            return failure(Failure::Cancelled, {});
    }
    // The open file still reads a file that was removed or replaced meanwhile;
    // the user expects the file that the row names now.
    if (copied != total || identityOf(source) != before)
        return failure(Failure::SourceChanged, {}, source);
    errno = 0;
    if (const int error = flushToDisk(out); error != 0)
        return failure(writeFailureFor(out, error), out.errorString());
    if (Result kept = keepModeAndOwner(out, target); !kept.ok())
        return kept;
    out.close();
    Result renamed = renameOver(out.fileName(), target);
    if (renamed.ok())
        out.setAutoRemove(false);
    return renamed;
}

Result SafeFileCopier::linkReplacing(const QString& linkText, const QString& target) {
    if (!QFileInfo(target).absoluteDir().exists())
        return failure(Failure::TargetFolderMissing, {}, QFileInfo(target).absolutePath());
    const QString temporary = temporaryNameBeside(target);
    std::error_code error;
    std::filesystem::create_symlink(std::filesystem::path(linkText.toStdU16String()),
                                    QFileInfo(temporary).filesystemFilePath(), error);
    if (error)
        return failure(Failure::WriteFailed, QString::fromStdString(error.message()));
    Result renamed = renameOver(temporary, target);
    if (!renamed.ok())
        QFile::remove(temporary);
    return renamed;
}
