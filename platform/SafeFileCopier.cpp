#include "platform/SafeFileCopier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <future>
#include <vector>

namespace {

// Large enough for copy_file_range to run at the speed of cp, small enough that
// the progress routine (and with it the window) gets a turn every few
// milliseconds.
constexpr std::int64_t kChunkSize = 4 * 1024 * 1024;

// How often the progress routine gets a turn while the copy is flushed to disk.
constexpr std::chrono::milliseconds kFlushTurn{15};

CopyResult failure(CopyFailure kind, const QString& detail) {
    return CopyResult{kind, detail};
}

// Checks made before the temporary file exists, so that the user learns why in
// plain words instead of through QSaveFile's generic error.
CopyResult checkTarget(const QString& target) {
    const QFileInfo info(target);
    if (info.isDir())
        return failure(CopyFailure::TargetIsFolder, target);
    if (!info.absoluteDir().exists())
        return failure(CopyFailure::TargetFolderMissing, info.absolutePath());
    return {};
}

#ifdef Q_OS_LINUX

CopyFailure writeFailureFor(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return CopyFailure::DiskFull;
    default:
        return CopyFailure::WriteFailed;
    }
}

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

enum class Transfer { CopyFileRange, SendFile, ReadWrite };

// The copy call may not be offered between these two files (another file
// system, an old kernel); then the next, slower way is tried, but only before
// any byte has moved.
bool canFallBack(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// One chunk by read and write; returns the bytes moved, 0 at the end, -1 with
// errno set, and tells through `readFailed` which side failed.
ssize_t readWriteChunk(int in, int out, std::vector<char>& buffer, bool& readFailed) {
    if (buffer.empty())
        buffer.resize(kChunkSize);
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got <= 0) {
        readFailed = got < 0;
        return got;
    }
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

#endif

} // namespace

CopyResult SafeFileCopier::copyReplacing(const QString& source, const QString& target,
                                         const CopyProgressRoutine& progress) {
#ifdef Q_OS_LINUX
    const QByteArray sourcePath = QFile::encodeName(source);
    FileDescriptor in(::open(sourcePath.constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return failure(CopyFailure::SourceUnreadable, systemText(errno));
    struct stat before {};
    if (::fstat(in.get(), &before) != 0 || !S_ISREG(before.st_mode))
        return failure(CopyFailure::SourceUnreadable, source);
    const std::int64_t total = before.st_size;

    if (CopyResult checked = checkTarget(target); !checked.succeeded())
        return checked;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return failure(CopyFailure::WriteFailed, out.errorString());
    const int outFd = out.handle();

    if (progress(total, 0) != kProgressContinue)
        return failure(CopyFailure::Cancelled, {});

    Transfer transfer = Transfer::CopyFileRange;
    std::vector<char> buffer;
    std::int64_t copied = 0;
    for (;;) {
        bool readFailed = false;
        ssize_t moved = 0;
        switch (transfer) {
        case Transfer::CopyFileRange:
            moved = ::copy_file_range(in.get(), nullptr, outFd, nullptr, kChunkSize, 0);
            break;
        case Transfer::SendFile:
            moved = ::sendfile(outFd, in.get(), nullptr, kChunkSize);
            break;
        case Transfer::ReadWrite:
            moved = readWriteChunk(in.get(), outFd, buffer, readFailed);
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
                return failure(CopyFailure::SourceUnreadable, systemText(error));
            return failure(writeFailureFor(error), systemText(error));
        }
        if (moved == 0)
            break;
        // Start writing back now, so less is left for the flush at the end.
        ::sync_file_range(outFd, copied, moved, SYNC_FILE_RANGE_WRITE);
        copied += moved;
        if (progress(total, copied) != kProgressContinue)
            return failure(CopyFailure::Cancelled, {});
    }

    // The open descriptor still reads a file that was removed or replaced
    // meanwhile; the user expects the file that the row names now.
    struct stat after {};
    struct stat named {};
    const bool unchanged = ::fstat(in.get(), &after) == 0 &&
                           ::stat(sourcePath.constData(), &named) == 0 &&
                           named.st_dev == before.st_dev && named.st_ino == before.st_ino &&
                           after.st_size == total && copied == total;
    if (!unchanged)
        return failure(CopyFailure::SourceChanged, source);

    // The flush to disk can take a good part of a second and reports nothing;
    // it runs on a helper thread while the progress routine keeps the window
    // answering. The commit's own flush then finds nothing left to write.
    auto flushed = std::async(std::launch::async, [outFd] {
        return ::fdatasync(outFd) == 0 ? 0 : errno; // errno belongs to the helper thread
    });
    while (flushed.wait_for(kFlushTurn) != std::future_status::ready) {
        if (progress(total, copied) != kProgressContinue) {
            flushed.wait();
            return failure(CopyFailure::Cancelled, {});
        }
    }
    if (const int error = flushed.get(); error != 0)
        return failure(writeFailureFor(error), systemText(error));

    if (!out.commit())
        return failure(CopyFailure::WriteFailed, out.errorString());
    return {};
#else
    QFile in(source);
    if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly))
        return failure(CopyFailure::SourceUnreadable, in.errorString());
    const std::int64_t total = in.size();

    if (CopyResult checked = checkTarget(target); !checked.succeeded())
        return checked;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return failure(CopyFailure::WriteFailed, out.errorString());

    if (progress(total, 0) != kProgressContinue)
        return failure(CopyFailure::Cancelled, {});
    std::int64_t copied = 0;
    for (;;) {
        const QByteArray chunk = in.read(kChunkSize);
        if (chunk.isEmpty()) {
            if (in.error() != QFile::NoError)
                return failure(CopyFailure::SourceUnreadable, in.errorString());
            break;
        }
        if (out.write(chunk) != chunk.size())
            return failure(CopyFailure::WriteFailed, out.errorString());
        copied += chunk.size();
        if (progress(total, copied) != kProgressContinue)
            return failure(CopyFailure::Cancelled, {});
    }
    if (copied != total || !QFileInfo::exists(source) || QFileInfo(source).size() != total)
        return failure(CopyFailure::SourceChanged, source);
    if (!out.commit())
        return failure(CopyFailure::WriteFailed, out.errorString());
    return {};
#endif
}
