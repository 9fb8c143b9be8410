// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/FolderFlush.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifdef Q_OS_WIN
#include "platform/WindowsPath.h"

#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

// Pushes file bytes and folder entries to the disk through handles opened and closed within each
// call, so no state is kept between calls. The two file flushes share one helper, whose flag
// matters only off Windows. MakeLastingFolder calls FlushFolder after each folder it makes. A
// failure comes back as a Result carrying the path concerned.
Result FlushFolder([[maybe_unused]] const QString& folder) {
#ifndef Q_OS_WIN
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {Failure::WriteFailed, QString::fromLocal8Bit(std::strerror(errno)), folder};
    const bool flushed = ::fsync(fd) == 0;
    // Saved before close, which may set errno itself and hide why fsync failed.
    const int error = errno;
    ::close(fd);
    if (!flushed)
        return {Failure::WriteFailed, QString::fromLocal8Bit(std::strerror(error)), folder};
#endif
    return {};
}

namespace {
// Flushes the file at `path`, with its metadata or its bytes only.
Result flushThroughOwnHandle(const QString& path, [[maybe_unused]] bool metadata) {
#ifdef Q_OS_WIN
    const std::wstring name = WindowsSystemPath(path);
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
    // Read-only for the name's flush: a kept file linked to a read-only
    // track can be flushed by a user who may not write it.
    const int fd =
        ::open(QFile::encodeName(path).constData(), (metadata ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
    if (fd < 0)
        return {Failure::StoreUnwritable, QString::fromLocal8Bit(std::strerror(errno)), path};
    // fdatasync may skip metadata not needed to read the bytes back, such as times; fsync writes
    // that too.
    const bool flushed = (metadata ? ::fsync(fd) : ::fdatasync(fd)) == 0;
    const int error = errno;
    ::close(fd);
    if (!flushed)
        return {error == ENOSPC || error == EDQUOT ? Failure::StoreFull : Failure::StoreUnwritable,
                QString::fromLocal8Bit(std::strerror(error)), path};
#endif
    return {};
}
} // namespace

Result FlushFile(const QString& path) {
    return flushThroughOwnHandle(path, false);
}

Result FlushNamedFile(const QString& path) {
    return flushThroughOwnHandle(path, true);
}

// Climbs to the nearest ancestor that exists, then makes the missing folders downwards. With only
// /a present, /a/b/c gives the list /a/b, /a/b/c: b is made and /a flushed, then c is made and
// /a/b flushed.
Result MakeLastingFolder(const QString& folder) {
    // The folders that are missing, outermost first.
    QStringList missing;
    // exists() follows links, so it is false for a dangling one; isSymLink stops the climb there,
    // and the checks below then fail on it.
    for (QString at = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
         !QFileInfo(at).exists() && !QFileInfo(at).isSymLink();) {
        missing.prepend(at);
        // A root is its own parent, which ends the climb even when the root does not exist.
        const QString parent = QFileInfo(at).absolutePath();
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString& made : missing) {
        // mkdir also fails when another process made the folder meanwhile; that is accepted, and
        // the parent is still flushed.
        if (!QDir().mkdir(made) && !QFileInfo(made).isDir())
            return {Failure::StoreUnwritable, QStringLiteral("cannot create the folder"), made};
        if (Result flushed = FlushFolder(QFileInfo(made).absolutePath()); !flushed.ok())
            return {Failure::StoreUnwritable, flushed.detail, made};
    }
    // With nothing missing the loop is skipped, so a plain file at this path is caught here.
    if (!QFileInfo(folder).isDir())
        return {Failure::StoreUnwritable, QStringLiteral("not a folder"), folder};
    return {};
}
