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

// Gets rid of files in two steps: discard() renames one into m_folder under a random name, and
// removeLater() queues the new path for the single thread in run(). sweep() feeds the same queue
// with the files already lying there. The thread starts with the first queued path, so an object
// that never queues one has nothing to join.
DiscardedFiles::DiscardedFiles(QString folder) : m_folder(std::move(folder)) {}

DiscardedFiles::~DiscardedFiles() {
    // Closed before the join: run() ends only once pop() gives nothing, so the join could
    // otherwise wait for ever.
    m_waiting.close();
    if (m_thread.joinable())
        m_thread.join();
}

bool DiscardedFiles::discard(const QString& path) {
    const QFileInfo info(path);
    // exists() follows a link, so a link whose target is gone needs the second question.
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
    const QStringList left =
        QDir(m_folder).entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : left)
        removeLater(m_folder + u'/' + name);
}

void DiscardedFiles::removeLater(QString path) {
    m_waiting.push(std::move(path));
    std::call_once(m_started, [this] { m_thread = std::thread([this] { run(); }); });
}

void DiscardedFiles::run() {
    // Another process's sweep may have taken one already.
    while (const std::optional<QString> path = m_waiting.pop())
        QFile::remove(*path);
}
