// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the copiers (SafeFileCopierLinux.cpp, SafeFileCopierWindows.cpp,
// SafeFileCopierPortable.cpp) share: the chunk size, the temporary names, how
// a failure is made, which system errors mean which failure, and the rule for
// a song that changed during its copy. One contract, tested once against each
// (test_file_copier; the portable one through make test-portable-copy, the
// Windows one under Wine).

#include "platform/Failure.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>

#include <cstdint>

#ifndef Q_OS_WIN
#include <cerrno>
#include <sys/stat.h>
#endif

namespace SafeCopy {

// Large enough for copy_file_range to run at the speed of cp, small enough that
// a cancellation is noticed within a moment.
inline constexpr std::int64_t kChunkSize = 4 * 1024 * 1024;

// The temporary name's prefix: hidden, and plainly ours if one is ever left.
inline const QString kTemporaryPrefix = QStringLiteral(".tessaroon-");

inline Result failure(Failure kind, const QString& detail, const QString& path = {}) {
    return Result{kind, detail, path};
}

// The song did not change while it was copied when the file its path names
// at the end is the file opened at the start (the same volume and file index),
// with the size and modification time it had then, and every byte of that
// size was copied. The open handle alone would keep reading a file removed or
// replaced meanwhile; the path alone would miss a same-size rewrite in place.
struct SourceIdentity {
    bool valid = false; // a regular file, not removed
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;

    bool operator==(const SourceIdentity&) const = default;
};

inline bool SourceUnchanged(const SourceIdentity& before, const SourceIdentity& open,
                            const SourceIdentity& named, std::int64_t copied) {
    return before.valid && open == before && named == before && copied == before.size;
}

#ifndef Q_OS_WIN
// A file system that keeps no owner or mode of its own (FAT-family and many
// FUSE file systems answer ENOSYS or EOPNOTSUPP): nothing to keep there.
inline bool KeepsNoOwnership(int error) {
    return error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}
// The owner cannot be kept where the file system keeps none, or where the
// user has no right to give it (EPERM): the copy is then the user's, as cp
// would make it.
inline bool OwnerCannotBeKept(int error) {
    return error == EPERM || KeepsNoOwnership(error);
}

inline SourceIdentity SourceIdentityOf(const struct stat& facts) {
    SourceIdentity identity;
    identity.valid = S_ISREG(facts.st_mode);
    identity.volume = std::uint64_t(facts.st_dev);
    identity.index = std::uint64_t(facts.st_ino);
    identity.size = facts.st_size;
#ifdef Q_OS_MACOS
    identity.modifiedNs =
        std::int64_t(facts.st_mtimespec.tv_sec) * 1000000000 + facts.st_mtimespec.tv_nsec;
#else
    identity.modifiedNs = std::int64_t(facts.st_mtim.tv_sec) * 1000000000 + facts.st_mtim.tv_nsec;
#endif
    return identity;
}

// What a failed system call on the new file or its folder means to the user:
// a file larger than the disk, the quota or the process may write does not
// fit, as on a full disk.
inline Failure WriteFailureFor(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return Failure::DiskFull;
    case ENAMETOOLONG:
        return Failure::PathTooLong;
    default:
        return Failure::WriteFailed;
    }
}

// And on opening the song: a path too long is that, anything else unreadable.
inline Failure SourceFailureFor(int error) {
    return error == ENAMETOOLONG ? Failure::PathTooLong : Failure::SourceUnreadable;
}

// A copy cut short by a crash or a kill can leave its temporary file (named
// with kTemporaryPrefix) beside the track. Every copy holds an exclusive
// flock on its temporary file until it is renamed into place; those that no
// copy holds and that were not written for a minute are removed from
// `folder`, looked for at most once a minute in each folder; WriteFailed
// names one that could not go (the copy goes on).
Result SweepLeftovers(const QString& folder);
// Takes the lock SweepLeftovers looks for on the new file `fd`.
void HoldTemporaryFile(int fd);
#endif

inline QString temporaryNameBeside(const QString& target) {
    return QFileInfo(target).absolutePath() + u'/' + kTemporaryPrefix +
           QString::number(QRandomGenerator::global()->generate64(), 16);
}

} // namespace SafeCopy
