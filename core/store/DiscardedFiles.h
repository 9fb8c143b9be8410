// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/BoundedQueue.h"

#include <QString>

#include <mutex>
#include <thread>

// Files the store no longer needs, taken out of its way at once (renamed into
// a folder of their own, which takes no time) and removed on a thread of
// their own: freeing a large file's blocks takes the file system longer than
// many a replacement that let the file go (ext4 discarding them on an SSD
// mounted with `discard`, a tenth of a second for a 256 MiB song).
class DiscardedFiles {
public:
    // `folder` is on the same file system as the files discarded.
    explicit DiscardedFiles(QString folder);
    // Waits for the removals under way: nothing is left behind.
    ~DiscardedFiles();
    DiscardedFiles(const DiscardedFiles&) = delete;
    DiscardedFiles& operator=(const DiscardedFiles&) = delete;

    // Takes the file (or link) at `path` away: renamed into the folder and
    // removed in the background, or removed here where it cannot be renamed.
    // False when it is still there.
    bool discard(const QString& path);
    // Removes, in the background, whatever an earlier process left in the
    // folder, stopped before it removed it.
    void sweep();

private:
    void removeLater(QString path);
    void run();

    QString m_folder;
    // Not bounded: discarding is done under the store's lock, which waiting
    // for the disk to free blocks would hold longer, and what waits is names.
    BoundedQueue<QString> m_waiting{BoundedQueue<QString>::kUnbounded};
    std::once_flag m_started;
    std::thread m_thread; // started with the first file
};
