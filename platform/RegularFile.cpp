// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

RegularFileOpen OpenRegularFile(const QString& path, QFile& file, qint64 maxSize, QString* why) {
#ifdef Q_OS_WIN
    // Windows has no FIFOs or device files in a folder; links and junctions
    // are reparse points, which QFileInfo names.
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return RegularFileOpen::Missing;
    if (info.isSymLink() || info.isJunction() || !info.isFile())
        return RegularFileOpen::NotRegular;
    if (info.size() > maxSize)
        return RegularFileOpen::TooLarge;
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = file.errorString();
        return RegularFileOpen::Unreadable;
    }
    return RegularFileOpen::Opened;
#else
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return RegularFileOpen::Missing;
        if (error == ELOOP || error == ENXIO || error == EISDIR)
            return RegularFileOpen::NotRegular;
        if (why)
            *why = QString::fromLocal8Bit(std::strerror(error));
        return RegularFileOpen::Unreadable;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return RegularFileOpen::NotRegular;
    }
    if (info.st_size > maxSize) {
        ::close(fd);
        return RegularFileOpen::TooLarge;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (why)
            *why = file.errorString();
        return RegularFileOpen::Unreadable;
    }
    return RegularFileOpen::Opened;
#endif
}
