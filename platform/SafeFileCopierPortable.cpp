// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The copier for macOS and other systems, with Qt and the standard library and a
// little of each system. Built on Linux too (TESSAROON_PORTABLE_COPY), so it
// runs the same tests as the Linux copier.

#include "platform/FolderFlush.h"
#include "platform/LinkText.h"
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
// is the same to the user: the track does not fit.
Failure writeFailureFor(const QFile& out, [[maybe_unused]] int error) {
    if (out.error() == QFile::ResourceError)
        return Failure::DiskFull;
#ifdef Q_OS_WIN
    if (error == ENOSPC)
        return Failure::DiskFull;
    if (error == ENAMETOOLONG)
        return Failure::PathTooLong;
    return Failure::WriteFailed;
#else
    return WriteFailureFor(error);
#endif
}

// Which file a path (or an open file) names and what it holds.
#ifdef Q_OS_WIN
SourceIdentity identityOf(const QString& path) {
    SourceIdentity identity;
    HANDLE handle = ::CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return identity;
    BY_HANDLE_FILE_INFORMATION facts{};
    const bool known = ::GetFileInformationByHandle(handle, &facts);
    ::CloseHandle(handle);
    if (!known || (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return identity;
    identity.valid = true;
    identity.volume = facts.dwVolumeSerialNumber;
    identity.index = (std::uint64_t(facts.nFileIndexHigh) << 32) | facts.nFileIndexLow;
    identity.size = std::int64_t((std::uint64_t(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow);
    identity.modifiedNs = std::int64_t((std::uint64_t(facts.ftLastWriteTime.dwHighDateTime) << 32) |
                                       facts.ftLastWriteTime.dwLowDateTime);
    return identity;
}

SourceIdentity identityOf(QFile& open) {
    return identityOf(open.fileName());
}
#else
SourceIdentity identityOf(const QString& path) {
    struct stat facts {};
    return ::stat(QFile::encodeName(path).constData(), &facts) == 0 ? SourceIdentityOf(facts)
                                                                    : SourceIdentity{};
}

SourceIdentity identityOf(QFile& open) {
    struct stat facts {};
    return ::fstat(open.handle(), &facts) == 0 ? SourceIdentityOf(facts) : SourceIdentity{};
}
#endif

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
        if (::fchmod(out.handle(), 0644) != 0 && !KeepsNoOwnership(errno))
            return failure(Failure::WriteFailed, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    // Someone else's file stays theirs only where the system lets us say so;
    // without that right the copy is the user's, as cp would make it.
    if (::fchown(out.handle(), facts.st_uid, facts.st_gid) != 0 && !OwnerCannotBeKept(errno))
        return failure(Failure::WriteFailed, QString::fromLocal8Bit(std::strerror(errno)));
    if (::fchmod(out.handle(), facts.st_mode & 07777) != 0 && !KeepsNoOwnership(errno))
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
// A file (not a link) is flushed again under its new name before its folder
// is (see FolderFlush.h).
Result renameOver(const QString& from, const QString& target, bool isFile = false) {
    std::error_code error;
    std::filesystem::rename(QFileInfo(from).filesystemFilePath(),
                            QFileInfo(target).filesystemFilePath(), error);
    if (error == std::errc::filename_too_long)
        return failure(Failure::PathTooLong, QString::fromStdString(error.message()), target);
    if (error)
        return failure(Failure::WriteFailed, QString::fromStdString(error.message()));
    // The target holds the new bytes from here on: a flush the disk refuses
    // cannot take that back, and reporting the copy as failed would be false.
    if (isFile) {
        const Result named = FlushNamedFile(target);
        Q_UNUSED(named);
    }
    const Result flushed = FlushFolder(QFileInfo(target).absolutePath());
    Q_UNUSED(flushed);
    return {};
}

} // namespace

Result SafeFileCopier::copyReplacing(const QString& source, const QString& target,
                                     const CopyProgressRoutine& progress,
                                     const BytePatches& patches, const CommitCheck& beforeCommit) {
    QFile in(source);
    errno = 0;
    if (!in.open(QIODevice::ReadOnly)) {
#ifdef Q_OS_WIN
        return failure(Failure::SourceUnreadable, in.errorString(), source);
#else
        return failure(SourceFailureFor(errno), in.errorString(), source);
#endif
    }
    const SourceIdentity before = identityOf(in);
    if (!before.valid)
        return failure(Failure::SourceUnreadable, {}, source);
    const std::int64_t total = before.size;

    if (Result checked = checkTarget(target); !checked.ok())
        return checked;
#ifndef Q_OS_WIN
    // Named temporary files are all this copier makes: a kill leaves one.
    const Result swept = SweepLeftovers(QFileInfo(target).absolutePath());
    Q_UNUSED(swept);
#endif
    QTemporaryFile out(temporaryNameBeside(target) + QStringLiteral("XXXXXX"));
    if (!out.open()) {
        const int error = errno;
        return failure(writeFailureFor(out, error), out.errorString());
    }
#ifndef Q_OS_WIN
    HoldTemporaryFile(out.handle());
#endif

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
    if (!SourceUnchanged(before, identityOf(in), identityOf(source), copied))
        return failure(Failure::SourceChanged, {}, source);
    errno = 0;
    if (const int error = flushToDisk(out); error != 0)
        return failure(writeFailureFor(out, error), out.errorString());
    if (Result kept = keepModeAndOwner(out, target); !kept.ok())
        return kept;
    if (beforeCommit) {
        if (Result agreed = beforeCommit(); !agreed.ok())
            return agreed;
    }
    out.close();
    Result renamed = renameOver(out.fileName(), target, true);
    if (renamed.ok())
        out.setAutoRemove(false);
    return renamed;
}

Result SafeFileCopier::linkReplacing(const QString& linkText, const QString& target) {
    // The same checks as before a copy; a read-only track is replaced by name
    // as a link, which does not write it.
    if (Result checked = checkTarget(target);
        !checked.ok() && checked.failure != Failure::TargetReadOnly)
        return checked;
    const QString temporary = temporaryNameBeside(target);
    std::error_code error;
    std::filesystem::create_symlink(LinkText::toPath(linkText),
                                    QFileInfo(temporary).filesystemFilePath(), error);
    if (error)
        return failure(Failure::WriteFailed, QString::fromStdString(error.message()));
    Result renamed = renameOver(temporary, target);
    if (!renamed.ok())
        QFile::remove(temporary);
    return renamed;
}
