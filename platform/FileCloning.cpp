// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/FileCloning.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

// Shares a file's blocks instead of copying them: after a hard link a write shows under both
// names, after a clone each file changes alone.
bool LinkFile(const QString& from, const QString& to) {
    std::error_code error;
    std::filesystem::create_hard_link(QFileInfo(from).filesystemFilePath(),
                                      QFileInfo(to).filesystemFilePath(), error);
    return !error;
}

bool CloneFileInto([[maybe_unused]] const QString& source, [[maybe_unused]] QFile& target) {
#if defined(Q_OS_LINUX) && defined(FICLONE)
    // A symbolic link at `source` is refused, and a pipe there cannot block the open.
    const int in = ::open(QFile::encodeName(source).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return false;
    // The flush runs only after a successful clone, so false can also mean a target that is
    // already filled.
    const bool cloned = ::ioctl(target.handle(), FICLONE, in) == 0 && ::fsync(target.handle()) == 0;
    ::close(in);
    return cloned;
#else
    return false;
#endif
}
