// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/ContentCopy.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>
#endif

namespace {
constexpr qint64 kChunk = 4 * 1024 * 1024;

Result writeFailure(const QFile& out, int error, const QString& words) {
    bool full = error == ENOSPC || error == EFBIG || out.error() == QFileDevice::ResourceError;
#ifdef EDQUOT
    full = full || error == EDQUOT;
#endif
    return {full ? Failure::DiskFull : Failure::WriteFailed, words, out.fileName()};
}

// Read and write through the program, for everything the kernel cannot copy.
Result copyThroughProgram(QFile& in, QFile& out, qint64 limit, qint64& copied,
                          const std::function<bool(qint64)>& keepGoing) {
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(buffer.data(), std::min(kChunk, limit + 1 - copied));
        if (got < 0)
            return {Failure::SourceUnreadable, in.errorString(), in.fileName()};
        if (got == 0)
            return {};
        if (copied + got > limit)
            return {Failure::SourceChanged, QStringLiteral("grew"), in.fileName()};
        errno = 0;
        if (out.write(buffer.constData(), got) != got)
            return writeFailure(out, errno, out.errorString());
        copied += got;
        if (keepGoing && !keepGoing(copied))
            return {Failure::Cancelled, {}, in.fileName()};
    }
}
} // namespace

Result CopyContents(QFile& in, QFile& out, qint64 limit,
                    const std::function<bool(qint64)>& keepGoing) {
    qint64 copied = 0;
#ifdef Q_OS_LINUX
    // Whatever either QFile buffered would be skipped by the kernel's copy.
    if (!out.flush())
        return writeFailure(out, errno, out.errorString());
    const int from = in.handle();
    const int to = out.handle();
    const bool kernel = in.pos() == 0 && from >= 0 && to >= 0;
    bool sendFile = false;
    while (kernel) {
        const size_t wanted = size_t(std::min(kChunk, limit + 1 - copied));
        const ssize_t moved = sendFile ? ::sendfile(to, from, nullptr, wanted)
                                       : ::copy_file_range(from, nullptr, to, nullptr, wanted, 0);
        if (moved < 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            // Not offered between these two files (another file system, an old
            // kernel): the next way, but only before any byte has moved.
            const bool unoffered =
                error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
            if (copied == 0 && unoffered) {
                if (sendFile)
                    break; // through the program, then
                sendFile = true;
                continue;
            }
            // Which side failed the kernel does not say: a read that fails
            // now fails again.
            char probe = 0;
            if (::pread(from, &probe, 1, copied) < 0)
                return {Failure::SourceUnreadable, QString::fromLocal8Bit(std::strerror(errno)),
                        in.fileName()};
            return writeFailure(out, error, QString::fromLocal8Bit(std::strerror(error)));
        }
        if (moved == 0)
            return {};
        if (copied + moved > limit)
            return {Failure::SourceChanged, QStringLiteral("grew"), in.fileName()};
        // Writing back now leaves less for the flush at the end.
        ::sync_file_range(to, copied, moved, SYNC_FILE_RANGE_WRITE);
        copied += moved;
        if (keepGoing && !keepGoing(copied))
            return {Failure::Cancelled, {}, in.fileName()};
    }
#endif
    return copyThroughProgram(in, out, limit, copied, keepGoing);
}
