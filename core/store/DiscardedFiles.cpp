// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/store/DiscardedFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
#include <system_error>
#include <utility>

// Takes a file out of the way by renaming it into a holding folder, then leaves the slow deletion
// to one worker thread. Discarding and sweeping both queue paths through removeLater(), which
// starts the thread with the first path, and run() takes them off in order. The mutex guards the
// queue and the closing flag, and destruction waits until the queue is empty.
DiscardedFiles::DiscardedFiles(QString folder) : m_folder(std::move(folder)) {}

DiscardedFiles::~DiscardedFiles() {
    {
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep.
        const std::lock_guard<std::mutex> guard(m_mutex);
        m_closing = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

bool DiscardedFiles::discard(const QString& path) {
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one; isSymLink() keeps such a link from
    // passing as already gone.
    if (!info.exists() && !info.isSymLink())
        return true;
    if (QDir().mkpath(m_folder)) {
        const QString aside =
            m_folder + u'/' + QString::number(QRandomGenerator::global()->generate64(), 16);
        std::error_code error;
        std::filesystem::rename(info.filesystemFilePath(), QFileInfo(aside).filesystemFilePath(),
                                error);
        if (!error) {
            removeLater(aside);
            return true;
        }
    }
    return QFile::remove(path);
}

void DiscardedFiles::sweep() {
    // QDir::System is needed for dangling links to be listed.
    const QStringList left =
        QDir(m_folder).entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : left)
        removeLater(m_folder + u'/' + name);
}

void DiscardedFiles::removeLater(QString path) {
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        m_waiting.push_back(std::move(path));
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_one();
}

void DiscardedFiles::run() {
    std::unique_lock<std::mutex> guard(m_mutex);
    for (;;) {
        m_wake.wait(guard, [this] { return m_closing || !m_waiting.empty(); });
        // Awake with an empty queue means closing, so paths still queued at shutdown are removed
        // first.
        if (m_waiting.empty())
            return;
        const QString path = std::move(m_waiting.front());
        m_waiting.pop_front();
        // Unlocked while deleting, so callers can queue more files meanwhile.
        guard.unlock();
        // Another process's sweep may have taken it already.
        QFile::remove(path);
        guard.lock();
    }
}
