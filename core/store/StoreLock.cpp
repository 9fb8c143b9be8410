// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/store/StoreLock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>

namespace {
// How long a lock file that says nothing usable is given before it counts as
// one nobody will ever release: QLockFile writes its holder's details just
// after creating the file.
constexpr std::chrono::milliseconds kUncheckableGrace{2000};
constexpr std::chrono::milliseconds kSlice{100};

// The name QLockFile writes for this computer: the host name, but on Windows
// the computer's NetBIOS name, which may differ from it even in letter case.
// Asked of QLockFile itself, once.
QString thisComputer() {
    static const QString name = [] {
        const QTemporaryDir folder;
        QLockFile probe(folder.filePath(QStringLiteral("probe")));
        qint64 pid = 0;
        QString host;
        QString application;
        if (folder.isValid() && probe.tryLock(0) && probe.getLockInfo(&pid, &host, &application))
            return host;
        return QSysInfo::machineHostName();
    }();
    return name;
}

// Why the lock file at `path` cannot be checked, or nothing when it can.
// `info` is what it says of its holder.
QString uncheckable(const QString& path, const QLockFile& lock, qint64& pid, QString& host,
                    QString& application) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return {};
    if (info.isSymLink() || !info.isFile())
        return QStringLiteral("not a file");
    if (info.size() == 0)
        return QStringLiteral("empty");
    if (!lock.getLockInfo(&pid, &host, &application))
        return QStringLiteral("unreadable");
    if (!host.isEmpty() && host != thisComputer())
        return QStringLiteral("another computer");
    return {};
}
} // namespace

StoreLock::StoreLock(const QString& path, std::chrono::milliseconds patience)
    : m_file(std::make_unique<QLockFile>(path)) {
    m_file->setStaleLockTime(0);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        m_result = {Failure::StoreUnwritable, QStringLiteral("cannot create the folder"),
                    QFileInfo(path).absolutePath()};
        return;
    }
    const QDeadlineTimer deadline(patience);
    QDeadlineTimer grace(kUncheckableGrace);
    qint64 pid = 0;
    QString host;
    QString application;
    QString why;
    for (;;) {
        // QLockFile reads what is in the way; anything but a file there (a
        // FIFO would block that read) is never handed to it.
        const QFileInfo info(path);
        const bool inTheWay =
            (info.exists() || info.isSymLink()) && (info.isSymLink() || !info.isFile());
        if (!inTheWay) {
            const auto slice = std::min<qint64>(kSlice.count(), deadline.remainingTime());
            if (m_file->tryLock(int(std::max<qint64>(slice, 0)))) {
                m_held = true;
                return;
            }
        }
        why = uncheckable(path, *m_file, pid, host, application);
        if (why.isEmpty())
            grace.setRemainingTime(kUncheckableGrace);
        else if (why == u"another computer" || grace.hasExpired())
            break;
        if (deadline.hasExpired())
            break;
        if (inTheWay)
            QThread::msleep(kSlice.count());
    }
    QString detail = why;
    if (detail.isEmpty()) {
        const qint64 age = QFileInfo(path).lastModified().secsTo(QDateTime::currentDateTime());
        detail = QStringLiteral("held by process %1 on %2 for %3 s").arg(pid).arg(host).arg(age);
    } else if (why == u"another computer") {
        detail = QStringLiteral("held by process %1 on %2").arg(pid).arg(host);
    }
    m_result = {Failure::StoreLocked, detail, path};
}

StoreLock::~StoreLock() {
    if (m_held)
        m_file->unlock();
}
