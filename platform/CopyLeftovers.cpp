// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Leftover temporary files of the POSIX copiers (Linux, macOS). Windows finds
// its own by trying to delete them: the system refuses while a copy holds one.

#include "platform/SafeFileCopierInternal.h"

#include <QFile>
#include <QHash>
#include <QList>

#include <chrono>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeCopy {

namespace {
// Long enough that a copy between creating its file and locking it is never
// taken for a leftover; a copy under way writes its file far more often.
constexpr std::time_t kQuietSeconds = 60;

// Whether `folder` is due a sweep: once a quiet time, in each process. A file
// left since the last sweep is not quiet long enough to go before then, and a
// pack or restore of a thousand tracks would otherwise read a folder of a
// thousand files a thousand times.
bool dueASweep(const QString& folder) {
    using Clock = std::chrono::steady_clock;
    static std::mutex guard;
    static QHash<QString, Clock::time_point> swept;
    const std::lock_guard lock(guard);
    const Clock::time_point now = Clock::now();
    const auto last = swept.constFind(folder);
    if (last != swept.cend() && now - *last < std::chrono::seconds(kQuietSeconds))
        return false;
    swept.insert(folder, now);
    return true;
}
} // namespace

void HoldTemporaryFile(int fd) {
    // Advisory only: a file system without flock makes every leftover look
    // held, which leaves it rather than risks another copy's file.
    (void)::flock(fd, LOCK_EX | LOCK_NB);
}

Result SweepLeftovers(const QString& folder) {
    Result swept;
    if (!dueASweep(folder))
        return swept;
    // The names the copiers make, taken straight from readdir: a music folder
    // may hold a hundred thousand files, and this runs on every copy into
    // it, so nothing is made for a name that is not one of ours.
    const QByteArray where = QFile::encodeName(folder);
    const QByteArray prefix = kTemporaryPrefix.toLatin1();
    QList<QByteArray> names;
    if (DIR* dir = ::opendir(where.constData())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::strncmp(entry->d_name, prefix.constData(), size_t(prefix.size())) == 0)
                names.push_back(QByteArray(entry->d_name));
        ::closedir(dir);
    }
    for (const QByteArray& name : names) {
        const QByteArray path = where + '/' + name;
        struct stat named {};
        if (::lstat(path.constData(), &named) != 0 || !S_ISREG(named.st_mode) ||
            std::time(nullptr) - named.st_mtime < kQuietSeconds)
            continue;
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {};
        // Held by a copy under way, or no longer the file looked at: left.
        const bool leftover = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
                              opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
        if (leftover && ::unlink(path.constData()) != 0 && errno != ENOENT)
            swept = Result(Failure::WriteFailed, QString::fromLocal8Bit(std::strerror(errno)),
                           QFile::decodeName(path));
        ::close(fd);
    }
    return swept;
}

} // namespace SafeCopy
