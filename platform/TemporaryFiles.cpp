// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/TemporaryFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <limits>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
const QString kPrefix = QStringLiteral("tessaroon-");

QString process() {
    return QString::number(QCoreApplication::applicationPid());
}

// Whether the process of that number may still be running: any doubt says it is.
bool running(qint64 pid) {
    if (pid <= 0)
        return false;
    if (pid == QCoreApplication::applicationPid())
        return true;
#ifdef _WIN32
    if (pid > qint64(MAXDWORD))
        return false;
    HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!handle)
        return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool active = !GetExitCodeProcess(handle, &code) || code == STILL_ACTIVE;
    CloseHandle(handle);
    return active;
#else
    if (pid > qint64(std::numeric_limits<pid_t>::max()))
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
#endif
}

// This user's own entry, and what it is, without following a link.
bool ours(const QString& path) {
#ifdef _WIN32
    Q_UNUSED(path);
    return true; // every user has a temporary folder of their own
#else
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 &&
           status.st_uid == ::geteuid();
#endif
}
} // namespace

QString TemporaryFiles::newFileName(const QString& suffix) {
    return QDir::tempPath() + u'/' + kPrefix + process() + u'-' +
           QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16,
                                    QLatin1Char('0')) +
           suffix;
}

QString TemporaryFiles::folderTemplate(const QString& kind) {
    return QDir::tempPath() + u'/' + kPrefix + kind + u'-' + process() + QStringLiteral("-XXXXXX");
}

void TemporaryFiles::removeLeftovers() {
    // Exactly the names made above: the process's number, then what made the
    // name one of a kind.
    static const QRegularExpression kOwnName(
        QStringLiteral("^tessaroon-(?:[a-z]+-)?([0-9]{1,10})-[0-9A-Za-z]{6,16}(\\.mp3)?$"));
    const QDir folder(QDir::tempPath());
    const QFileInfoList entries =
        folder.entryInfoList({kPrefix + u'*'}, QDir::AllEntries | QDir::Hidden | QDir::System |
                                                   QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        const QRegularExpressionMatch match = kOwnName.match(entry.fileName());
        if (!match.hasMatch() || running(match.captured(1).toLongLong()) || !ours(entry.filePath()))
            continue;
        // A leftover is no one's work any more: what stays is tried again.
        if (entry.isDir())
            (void)QDir(entry.filePath()).removeRecursively();
        else
            (void)QFile::remove(entry.filePath());
    }
}
