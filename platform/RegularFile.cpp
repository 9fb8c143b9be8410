// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include "platform/WindowsPath.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

RegularFileOpen OpenRegularFile(const QString& path, QFile& file, qint64 maxSize, QString* why) {
#ifdef Q_OS_WIN
    // Shared for delete too: a reader here never keeps another program, or
    // this one's other thread, from renaming a new record or track over the
    // file (QFile alone does not share that, and the rename then fails).
    // Links and junctions are reparse points, opened as themselves and
    // refused; Windows has no FIFOs or device files in a folder.
    const std::wstring name = WindowsSystemPath(path);
    HANDLE handle = CreateFileW(
        name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return RegularFileOpen::Missing;
        if (why)
            *why = QStringLiteral("Windows error %1").arg(error);
        return RegularFileOpen::Unreadable;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        CloseHandle(handle);
        return RegularFileOpen::NotRegular;
    }
    const qint64 size = qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    if (size > maxSize) {
        CloseHandle(handle);
        return RegularFileOpen::TooLarge;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return RegularFileOpen::Unreadable;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        _close(fd);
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
