// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Failure.h"
#include "session/MusicPacks.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ZipReader;

// Unpacks the songs of a plan, in its order, on a thread of its own, a few
// ahead of the track being written, so that the unpacking of one song and
// its check against the digest run while the track before it is flushed.
// A song is handed out only once all its bytes matched the digest.
class SongUnpacker {
public:
    static constexpr int kAhead = 2;

    // Into `folder`; the songs of `damaged` (by file) are not unpacked.
    SongUnpacker(const PackPlan& plan, QString folder, const QHash<QString, Result>& damaged,
                 std::function<bool()> keepGoing);
    ~SongUnpacker();
    SongUnpacker(const SongUnpacker&) = delete;
    SongUnpacker& operator=(const SongUnpacker&) = delete;

    // Waits for the song of step `index`: where it was unpacked, or why not.
    Result take(int index, QString& path);
    // The song of step `index` is no longer needed.
    void release(int index);

private:
    void run();
    Result unpack(ZipReader& zip, int index, QString& path);

    const PackPlan& m_plan;
    const QString m_folder;
    const std::function<bool()> m_keepGoing;
    std::vector<bool> m_wanted;
    std::vector<Result> m_results;
    std::vector<bool> m_ready;
    QHash<int, QString> m_paths;
    int m_taken = 0;
    std::atomic<bool> m_stopping = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;
};
