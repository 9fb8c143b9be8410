// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/LoudnessCache.h"
#include "core/SongFitting.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

// What the window reads of files in the background, each kind on a thread of
// its own: the loudness of tracks and songs, for the tooltips, at the lowest
// priority (a preview or a replacement on the other core cannot wait); and
// the format of listed songs, for their marks, a few kilobytes a song, not
// queued behind the loudness of a whole game. What is read is handed back on
// the thread that made this object (the window's).
class BackgroundReading {
public:
    explicit BackgroundReading(LoudnessCache& loudness);
    // Stops both readings at their next block and waits for them.
    ~BackgroundReading();
    BackgroundReading(const BackgroundReading&) = delete;
    BackgroundReading& operator=(const BackgroundReading&) = delete;

    // Nothing is read while tracks are written: on Windows a file another
    // handle reads cannot be renamed or replaced, and the window would stand
    // in the way of its own replacement. Paused, a reading under way stops at
    // its next block and is waited for; what it left is asked for again.
    void setPaused(bool paused);
    bool paused() const { return *m_paused; }

    // Measures each of `paths` not measured, under way or found not to be
    // music that can be measured already, into the cache. Returns at once.
    void measure(const QStringList& paths);
    bool measuring() const { return m_loudnessBatches > 0; }

    // Reads the format of each of `paths` not read or under way already;
    // `allRead` runs once none is under way any more. False when none was
    // asked for. Returns at once.
    bool readFits(const QStringList& paths);
    bool readingFits() const { return !m_fitAsked.isEmpty(); }
    void whenFitsRead(std::function<void()> allRead) { m_allFitsRead = std::move(allRead); }
    // The formats read so far, by path.
    const QHash<QString, SongFit>& fits() const { return m_fits; }

private:
    LoudnessCache& m_loudness;
    // What the threads hand back is run on the window's thread, for as long
    // as this object lives.
    QObject m_answers;
    std::shared_ptr<std::atomic<bool>> m_closing = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> m_paused = std::make_shared<std::atomic<bool>>(false);

    // Loudness, a file at a time, each batch the window asks for in one task.
    QThreadPool m_loudnessPool;
    QSet<QString> m_loudnessAsked;  // in a batch under way
    QSet<QString> m_loudnessFailed; // no music that can be measured
    int m_loudnessBatches = 0;

    QThreadPool m_fitPool;
    QHash<QString, SongFit> m_fits;
    QSet<QString> m_fitAsked;
    std::function<void()> m_allFitsRead;
};
