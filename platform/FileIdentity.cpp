// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/FileIdentity.h"

#include <QFile>

#ifdef Q_OS_WIN
#include "platform/WindowsPath.h"

#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#endif

#ifdef Q_OS_WIN
namespace {
// FILETIME and LARGE_INTEGER times count 100 ns from 1601, which in
// nanoseconds would not fit 64 bits: counted from 1970 as elsewhere.
qint64 nanoseconds(qint64 ticks) {
    // That is 11,644,473,600 seconds of ten million ticks each. A time of exactly this many ticks
    // comes out as 0, one tick later as 100, and anything before 1970 as negative.
    constexpr qint64 k1601To1970 = 116444736000000000;
    return (ticks - k1601To1970) * 100;
}
} // namespace

FileIdentity IdentityOf(const QString& path, bool followLinks) {
    FileIdentity identity;
    // Attributes only, shared with everyone: looking never keeps the game (or
    // our own copier) from writing or renaming the file.
    const std::wstring name = WindowsSystemPath(path);
    // The backup flag lets a folder open too, so it is turned down by its attributes below rather
    // than here. Without `followLinks` a link opens as itself and is turned down the same way.
    HANDLE handle = CreateFileW(
        name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return identity;
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    // Two queries, because only the second tells the change time, and only the first the volume,
    // file index and link count. Both must succeed before any field is filled, so an identity is
    // whole or invalid.
    if (GetFileInformationByHandle(handle, &info) &&
        GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        identity.valid = true;
        identity.device = info.dwVolumeSerialNumber;
        // Widened before the shift, since moving a 32-bit value by 32 bits is undefined. High 1
        // and low 5 make 4294967301.
        identity.file = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        identity.size = qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
        identity.modifiedNs = nanoseconds(basic.LastWriteTime.QuadPart);
        identity.changedNs = nanoseconds(basic.ChangeTime.QuadPart);
        identity.links = info.nNumberOfLinks;
    }
    CloseHandle(handle);
    return identity;
}

// An invalid identity equals nothing, not even another invalid one, so a comparison here always
// reads as changed.
FileIdentity IdentityOfFolder(const QString&) {
    return {};
}

FileIdentity StampFolder(const QString&) {
    return {};
}
#else
namespace {
// Marks the result valid without looking at the kind of entry: callers check for a regular file or
// a folder first.
FileIdentity identityFrom(const struct stat& info) {
    FileIdentity identity;
    identity.valid = true;
    identity.device = quint64(info.st_dev);
    identity.file = quint64(info.st_ino);
    identity.size = qint64(info.st_size);
#ifdef Q_OS_MACOS
    identity.modifiedNs = qint64(info.st_mtimespec.tv_sec) * 1000000000 + info.st_mtimespec.tv_nsec;
    identity.changedNs = qint64(info.st_ctimespec.tv_sec) * 1000000000 + info.st_ctimespec.tv_nsec;
#else
    // Seconds are widened before multiplying: 2 s and 5 ns give 2000000005.
    identity.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    identity.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
#endif
    identity.links = quint64(info.st_nlink);
    return identity;
}
} // namespace

FileIdentity IdentityOfFolder(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {};
    return identityFrom(info);
}

FileIdentity StampFolder(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct timespec times[2]{};
    // The first time is the access time, left as it is; the second is the modification time.
    times[0].tv_nsec = UTIME_OMIT;
    // The clock is read here, not left to the system, because the exact value is compared below. A
    // link is stamped itself, not its folder, and then fails the folder test.
    if (::clock_gettime(CLOCK_REALTIME, &times[1]) != 0 ||
        ::utimensat(AT_FDCWD, name.constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    // NTFS keeps a time to 100 ns: near enough, as a change within the same
    // 100 ns of a tick is as unlikely as within the same nanosecond.
    constexpr qint64 kNearEnoughNs = 100;
    const FileIdentity identity = IdentityOfFolder(path);
    const qint64 set = qint64(times[1].tv_sec) * 1000000000 + times[1].tv_nsec;
    // Rounding down by less than 100 ns passes: set to 250 and read back as 200 is accepted, read
    // back as 150 is not. A time later than the one set is refused too.
    if (!identity.valid || identity.modifiedNs > set || set - identity.modifiedNs >= kNearEnoughNs)
        return {};
    return identity;
}

FileIdentity IdentityOf(const QString& path, bool followLinks) {
    FileIdentity identity;
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    // With `followLinks` a link whose target is gone fails in stat; without it a link fails the
    // regular-file test.
    if ((followLinks ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info)) != 0 ||
        !S_ISREG(info.st_mode))
        return identity;
    return identityFrom(info);
}
#endif
