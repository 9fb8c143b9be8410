// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The copier on Linux: copies in the kernel, writes an unnamed file that a
// killed process leaves nowhere, replaces links by name and keeps the owner.

#include "platform/FolderFlush.h"
#include "platform/LinkText.h"
#include "platform/SafeFileCopier.h"
#include "platform/SafeFileCopierInternal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>
#include <tuple>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace SafeCopy;

namespace {

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    void reset(int fd) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// A named file that is removed again unless it was renamed into place.
class TemporaryName {
public:
    ~TemporaryName() {
        if (!m_path.isEmpty())
            ::unlink(m_path.constData());
    }
    void set(const QByteArray& path) { m_path = path; }
    const QByteArray& path() const { return m_path; }
    void release() { m_path.clear(); }

private:
    QByteArray m_path;
};

// What the target is now, so the new file can take its place as the same kind
// of file with the same owner and mode.
struct TargetFacts {
    bool exists = false;
    bool hasMode = false;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

Result inspectTarget(const QString& target, TargetFacts& facts) {
    const QByteArray path = QFile::encodeName(target);
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    struct stat own {};
    if (::lstat(path.constData(), &own) != 0) {
        const int error = errno;
        if (error == ENAMETOOLONG)
            return failure(Failure::PathTooLong, systemText(error));
        struct stat dir {};
        if (::stat(folder.constData(), &dir) != 0 || !S_ISDIR(dir.st_mode))
            return failure(Failure::TargetFolderMissing, {}, QFileInfo(target).absolutePath());
        if (error != ENOENT)
            return failure(Failure::WriteFailed, systemText(error));
        return {};
    }
    if (S_ISDIR(own.st_mode))
        return failure(Failure::TargetIsFolder, {}, target);
    facts.exists = true;
    facts.owner = own.st_uid;
    facts.group = own.st_gid;
    if (S_ISREG(own.st_mode)) {
        facts.hasMode = true;
        facts.mode = own.st_mode & 07777;
        // Renaming over a file needs only the folder's permission; a track the
        // user made read-only is still respected.
        if (::access(path.constData(), W_OK) != 0 && errno == EACCES)
            return failure(Failure::TargetReadOnly, {}, target);
    } else if (S_ISLNK(own.st_mode)) {
        // The new regular file takes the mode of what the link showed.
        struct stat shown {};
        if (::stat(path.constData(), &shown) == 0 && S_ISREG(shown.st_mode)) {
            facts.hasMode = true;
            facts.mode = shown.st_mode & 07777;
        }
    }
    return {};
}

// Gives the anonymous file `fd` a temporary name beside the target.
Result nameAnonymousFile(int fd, const QString& target, TemporaryName& name) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = QFile::encodeName(temporaryNameBeside(target));
        int linked = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, candidate.constData(),
                              AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT) // no /proc: the privileged way
            linked = ::linkat(fd, "", AT_FDCWD, candidate.constData(), AT_EMPTY_PATH);
        if (linked == 0) {
            name.set(candidate);
            return {};
        }
        if (errno != EEXIST)
            return failure(WriteFailureFor(errno), systemText(errno));
    }
    return failure(Failure::WriteFailed, QStringLiteral("no free temporary name"));
}

// Renames the finished temporary file over the target and makes the rename
// itself lasting (see FolderFlush.h): the file flushed again under its new
// name, then the folder. `fd` is the file's own, -1 for a link.
Result commitOver(TemporaryName& name, const QString& target, int fd = -1) {
    const QByteArray path = QFile::encodeName(target);
    if (::rename(name.path().constData(), path.constData()) != 0)
        return failure(WriteFailureFor(errno), systemText(errno));
    name.release();
    // The target holds the new bytes from here on: a flush the disk refuses
    // cannot take that back, and reporting the copy as failed would be false.
    if (fd >= 0)
        std::ignore = ::fsync(fd);
    const Result flushed = FlushFolder(QFileInfo(target).absolutePath());
    Q_UNUSED(flushed);
    return {};
}

enum class Transfer { CopyFileRange, SendFile, ReadWrite };

// The copy call may not be offered between these two files (another file
// system, an old kernel); then the next, slower way is tried, but only before
// any byte has moved.
bool canFallBack(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// One chunk by read and write, the bytes at `offset` of the source patched;
// returns the bytes moved, 0 at the end, -1 with errno set, and tells through
// `readFailed` which side failed.
ssize_t readWriteChunk(int in, int out, std::vector<char>& buffer, bool& readFailed,
                       const BytePatches& patches, std::int64_t offset) {
    if (buffer.empty())
        buffer.resize(kChunkSize);
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got <= 0) {
        readFailed = got < 0;
        return got;
    }
    ApplyBytePatches(patches, offset, buffer.data(), got);
    ssize_t done = 0;
    while (done < got) {
        const ssize_t put = ::write(out, buffer.data() + done, got - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            readFailed = false;
            return -1;
        }
        done += put;
    }
    return got;
}

// Moves the open source into `out` in chunks, told to `progress`; `copied`
// says how far it got.
Result transferContents(int in, int out, const BytePatches& patches,
                        const CopyProgressRoutine& progress, std::int64_t total,
                        std::int64_t& copied) {
    // The kernel copies without the bytes passing through here, so a copy that
    // differs from its source goes by read and write.
    Transfer transfer = patches.empty() ? Transfer::CopyFileRange : Transfer::ReadWrite;
    std::vector<char> buffer;
    copied = 0;
    for (;;) {
        bool readFailed = false;
        ssize_t moved = 0;
        switch (transfer) {
        case Transfer::CopyFileRange:
            moved = ::copy_file_range(in, nullptr, out, nullptr, kChunkSize, 0);
            break;
        case Transfer::SendFile:
            moved = ::sendfile(out, in, nullptr, kChunkSize);
            break;
        case Transfer::ReadWrite:
            moved = readWriteChunk(in, out, buffer, readFailed, patches, copied);
            break;
        }
        if (moved < 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            if (copied == 0 && transfer != Transfer::ReadWrite && canFallBack(error)) {
                transfer =
                    transfer == Transfer::CopyFileRange ? Transfer::SendFile : Transfer::ReadWrite;
                continue;
            }
            if (readFailed)
                return failure(Failure::SourceUnreadable, systemText(error));
            return failure(WriteFailureFor(error), systemText(error));
        }
        if (moved == 0)
            return {};
        // Start writing back now, so less is left for the flush at the end.
        ::sync_file_range(out, copied, moved, SYNC_FILE_RANGE_WRITE);
        copied += moved;
        if (progress(total, copied) != Progress::Continue)
            return failure(Failure::Cancelled, {});
    }
}

// The game's files stay the game's: same owner (where allowed; running
// through sudo would otherwise hand the track to root) and the same mode.
// The mode goes last, as a change of owner can clear some of its bits.
Result keepOwnership(int out, const TargetFacts& facts) {
    if (facts.exists && ::fchown(out, facts.owner, facts.group) != 0 && !OwnerCannotBeKept(errno))
        return failure(Failure::WriteFailed, systemText(errno));
    if (facts.hasMode && ::fchmod(out, facts.mode) != 0 && !KeepsNoOwnership(errno))
        return failure(Failure::WriteFailed, systemText(errno));
    return {};
}

// An unnamed file first, so a killed process leaves nothing in the game's
// folder; a named one where the file system cannot make unnamed files.
Result openBeside(const QString& target, TargetFacts& facts, FileDescriptor& out,
                  TemporaryName& name) {
    const QString folder = QFileInfo(target).absolutePath();
    out.reset(
        ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (out.get() >= 0)
        return {};
    QByteArray pattern =
        QFile::encodeName(folder + u'/' + kTemporaryPrefix + QStringLiteral("XXXXXX"));
    out.reset(::mkostemp(pattern.data(), O_CLOEXEC));
    if (out.get() < 0)
        return failure(WriteFailureFor(errno), systemText(errno));
    name.set(pattern);
    if (!facts.hasMode) {
        facts.hasMode = true;
        facts.mode = 0644;
    }
    return {};
}

} // namespace

Result SafeFileCopier::copyReplacing(const QString& source, const QString& target,
                                     const CopyProgressRoutine& progress,
                                     const BytePatches& patches, const CommitCheck& beforeCommit) {
    const QByteArray sourcePath = QFile::encodeName(source);
    FileDescriptor in(::open(sourcePath.constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return failure(SourceFailureFor(errno), systemText(errno), source);
    struct stat opened {};
    if (::fstat(in.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        return failure(Failure::SourceUnreadable, {}, source);
    const SourceIdentity before = SourceIdentityOf(opened);
    const std::int64_t total = before.size;

    TargetFacts facts;
    if (Result checked = inspectTarget(target, facts); !checked.ok())
        return checked;

    // Named ones that an earlier copy left (see openBeside); one that cannot
    // go costs space, not this copy.
    const Result swept = SweepLeftovers(QFileInfo(target).absolutePath());
    Q_UNUSED(swept);
    TemporaryName name;
    FileDescriptor out;
    if (Result opened = openBeside(target, facts, out, name); !opened.ok())
        return opened;
    const bool anonymous = name.path().isEmpty();
    const int outFd = out.get();
    HoldTemporaryFile(outFd);

    if (progress(total, 0) != Progress::Continue)
        return failure(Failure::Cancelled, {});
    std::int64_t copied = 0;
    if (Result moved = transferContents(in.get(), outFd, patches, progress, total, copied);
        !moved.ok())
        return moved;

    // The open descriptor still reads a file that was removed or replaced
    // meanwhile; the user expects the file that the row names now.
    struct stat after {};
    struct stat named {};
    const bool unchanged =
        ::fstat(in.get(), &after) == 0 && ::stat(sourcePath.constData(), &named) == 0 &&
        SourceUnchanged(before, SourceIdentityOf(after), SourceIdentityOf(named), copied);
    if (!unchanged)
        return failure(Failure::SourceChanged, {}, source);

    if (Result kept = keepOwnership(outFd, facts); !kept.ok())
        return kept;
    if (::fdatasync(outFd) != 0)
        return failure(WriteFailureFor(errno), systemText(errno));
    if (beforeCommit) {
        if (Result agreed = beforeCommit(); !agreed.ok())
            return agreed;
    }
    if (anonymous) {
        if (Result named = nameAnonymousFile(outFd, target, name); !named.ok())
            return named;
    }
    return commitOver(name, target, outFd);
}

Result SafeFileCopier::linkReplacing(const QString& linkText, const QString& target) {
    TargetFacts facts;
    if (Result checked = inspectTarget(target, facts); !checked.ok()) {
        if (checked.failure != Failure::TargetReadOnly)
            return checked;
    }
    const QByteArray text = LinkText::bytesOf(linkText);
    TemporaryName name;
    for (int attempt = 0; attempt < 100 && name.path().isEmpty(); ++attempt) {
        const QByteArray candidate = QFile::encodeName(temporaryNameBeside(target));
        if (::symlink(text.constData(), candidate.constData()) == 0)
            name.set(candidate);
        else if (errno != EEXIST)
            return failure(WriteFailureFor(errno), systemText(errno));
    }
    if (name.path().isEmpty())
        return failure(Failure::WriteFailed, QStringLiteral("no free temporary name"));
    // Keeps the link's owner where allowed; a link someone else owned becomes
    // the user's own, which changes nothing about where it points.
    if (facts.exists)
        std::ignore = ::lchown(name.path().constData(), facts.owner, facts.group);
    return commitOver(name, target);
}
