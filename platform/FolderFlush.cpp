// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/FolderFlush.h"

#include <QFile>

#ifdef Q_OS_WIN
#include "platform/WindowsPath.h"

#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

// Opens the folder or file afresh, syncs it and closes it before turning the outcome into a
// Result. The two calls do not stand in for each other: a new file needs FlushFile for its bytes
// and FlushFolder on its parent for its name.
Result FlushFolder([[maybe_unused]] const QString& folder) {
#ifndef Q_OS_WIN
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {Failure::WriteFailed, QString::fromLocal8Bit(std::strerror(errno)), folder};
    const bool flushed = ::fsync(fd) == 0;
    // Saved before close, which may overwrite errno; it means something only when the flush
    // failed.
    const int error = errno;
    ::close(fd);
    if (!flushed)
        return {Failure::WriteFailed, QString::fromLocal8Bit(std::strerror(error)), folder};
#endif
    return {};
}

Result FlushFile(const QString& path) {
#ifdef Q_OS_WIN
    const std::wstring name = WindowsSystemPath(path);
    // FlushFileBuffers needs a handle with write access, though nothing is written here.
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {Failure::StoreUnwritable, QStringLiteral("cannot open to flush"), path};
    const bool flushed = FlushFileBuffers(handle);
    CloseHandle(handle);
    if (!flushed)
        return {Failure::StoreUnwritable, QStringLiteral("cannot flush"), path};
#else
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return {Failure::StoreUnwritable, QString::fromLocal8Bit(std::strerror(errno)), path};
    // fdatasync also writes the metadata needed to read the bytes back, such as a new size, but
    // may leave out the times.
    const bool flushed = ::fdatasync(fd) == 0;
    const int error = errno;
    ::close(fd);
    // A file system that allocates blocks late may find the disk or quota full only now, so that
    // case is told apart.
    if (!flushed)
        return {error == ENOSPC || error == EDQUOT ? Failure::StoreFull : Failure::StoreUnwritable,
                QString::fromLocal8Bit(std::strerror(error)), path};
#endif
    return {};
}
