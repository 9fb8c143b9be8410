// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The file systems players keep games on besides a Linux home folder, each a
// small image made for one test and mounted through FUSE as a desktop mounts
// a card or a Windows disk: exFAT (exfat-fuse, on a loop device), NTFS that
// ignores letter case (lowntfs-3g -o ignore_case), and FAT through fusefat,
// whose chown and chmod answer ENOSYS. Making and mounting them needs root,
// /dev/fuse and the tools (scripts/install-deps.sh installs them); where any
// is missing the test is skipped with the reason. On Windows there is nothing
// to mount: the system's own folders ignore letter case.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

class MountedVolume {
public:
    enum class Kind { ExFat, NtfsIgnoringCase, Fat };

    static QString nameOf(Kind kind) {
        switch (kind) {
        case Kind::ExFat:
            return QStringLiteral("exFAT");
        case Kind::NtfsIgnoringCase:
            return QStringLiteral("NTFS ignoring case");
        case Kind::Fat:
            return QStringLiteral("FAT");
        }
        return {};
    }

    explicit MountedVolume(Kind kind) : m_kind(kind) {
#ifdef Q_OS_WIN
        m_refused = QStringLiteral("no FUSE on Windows");
#else
        if (::geteuid() != 0) {
            m_refused = QStringLiteral("mounting a test volume needs root");
            return;
        }
        if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
            m_refused = QStringLiteral("no /dev/fuse here");
            return;
        }
        if (!m_dir.isValid()) {
            m_refused = QStringLiteral("no temporary folder");
            return;
        }
        m_image = m_dir.filePath(QStringLiteral("volume.img"));
        m_mountPoint = m_dir.filePath(QStringLiteral("mounted"));
        QDir().mkpath(m_mountPoint);
        QFile image(m_image);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(64 * 1024 * 1024)) {
            m_refused = QStringLiteral("cannot make the image: ") + image.errorString();
            return;
        }
        image.close();
        mount();
#endif
    }

    ~MountedVolume() {
        if (m_mounted)
            run(QStringLiteral("umount"), {m_mountPoint});
        if (!m_loop.isEmpty())
            run(QStringLiteral("losetup"), {QStringLiteral("-d"), m_loop});
    }
    MountedVolume(const MountedVolume&) = delete;
    MountedVolume& operator=(const MountedVolume&) = delete;

    bool mounted() const {
        return m_mounted;
    }
    // Why the volume could not be had.
    QString skipReason() const {
        return nameOf(m_kind) + QStringLiteral(": ") + m_refused;
    }
    // Where it is mounted, without a separator at the end.
    QString path() const {
        return m_mountPoint;
    }

private:
    // Runs a tool, bounded in time; its words when it fails, else nothing.
    QString run(const QString& program, const QStringList& args, QString* out = nullptr) {
        const QString found = QStandardPaths::findExecutable(program);
        const QString sbin = QStandardPaths::findExecutable(
            program, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        const QString executable = found.isEmpty() ? sbin : found;
        if (executable.isEmpty())
            return program + QStringLiteral(" is not installed");
        QProcess process;
        process.start(executable, args);
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(5000);
            return program + QStringLiteral(" did not finish");
        }
        if (out)
            *out = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return program + QStringLiteral(": ") +
                   QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return {};
    }

    void mount() {
        QString failed;
        switch (m_kind) {
        case Kind::ExFat:
            // exfat-fuse takes only a block device. The file system is made
            // through the device too: a loop device's cache may still hold
            // blocks of the image an earlier test had on it.
            failed = run(QStringLiteral("losetup"),
                         {QStringLiteral("-f"), QStringLiteral("--show"), m_image}, &m_loop);
            if (failed.isEmpty())
                failed = run(QStringLiteral("mkfs.exfat"), {m_loop});
            if (failed.isEmpty())
                failed = run(QStringLiteral("mount.exfat-fuse"), {m_loop, m_mountPoint});
            break;
        case Kind::NtfsIgnoringCase:
            failed = run(QStringLiteral("mkntfs"), {QStringLiteral("-F"), QStringLiteral("-q"),
                                                    QStringLiteral("-f"), m_image});
            if (failed.isEmpty())
                failed = run(
                    QStringLiteral("lowntfs-3g"),
                    {QStringLiteral("-o"), QStringLiteral("ignore_case"), m_image, m_mountPoint});
            break;
        case Kind::Fat:
            failed = run(QStringLiteral("mkfs.vfat"), {m_image});
            if (failed.isEmpty())
                failed = run(QStringLiteral("fusefat"),
                             {QStringLiteral("-o"), QStringLiteral("rw+"), m_image, m_mountPoint});
            break;
        }
        m_mounted = failed.isEmpty();
        m_refused = failed;
    }

    Kind m_kind;
    QTemporaryDir m_dir;
    QString m_image;
    QString m_mountPoint;
    QString m_loop;
    bool m_mounted = false;
    QString m_refused;
};

// Where a test's game lives: a volume of a kind players keep games on
// (named as MountedVolume::nameOf names it), mounted for the test, or this
// system's own temporary folder ("here").
class GameVolume {
public:
    explicit GameVolume(const QString& kind) {
        for (const MountedVolume::Kind each :
             {MountedVolume::Kind::ExFat, MountedVolume::Kind::NtfsIgnoringCase,
              MountedVolume::Kind::Fat}) {
            if (MountedVolume::nameOf(each) != kind)
                continue;
            m_volume = std::make_unique<MountedVolume>(each);
            ready = m_volume->mounted();
            why = m_volume->skipReason();
            root = m_volume->path();
            return;
        }
        ready = m_here.isValid();
        why = QStringLiteral("no temporary folder");
        root = m_here.path();
    }
    bool ready = false;
    QString why;
    QString root; // no separator at the end

private:
    std::unique_ptr<MountedVolume> m_volume;
    QTemporaryDir m_here;
};
#define GAME_VOLUME_OR_SKIP(name, kind)                                                            \
    GameVolume name(kind);                                                                         \
    if (!name.ready)                                                                               \
    QSKIP(qPrintable(name.why))

// Mounts a volume of `kind` as `name`, or skips the test with the reason.
#define MOUNT_OR_SKIP(name, kind)                                                                  \
    MountedVolume name(kind);                                                                      \
    if (!name.mounted())                                                                           \
    QSKIP(qPrintable(name.skipReason()))
