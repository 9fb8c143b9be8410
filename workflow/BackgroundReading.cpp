// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/BackgroundReading.h"

#include <QMetaObject>
#include <QThread>

BackgroundReading::BackgroundReading(LoudnessCache& loudness) : m_loudness(loudness) {
    m_loudnessPool.setMaxThreadCount(1);
    m_fitPool.setMaxThreadCount(1);
    m_loudnessPool.setThreadPriority(QThread::LowestPriority);
}

BackgroundReading::~BackgroundReading() {
    // The measurements use the window's cache; none may outlive it.
    *m_closing = true;
    m_loudnessPool.clear();
    m_loudnessPool.waitForDone();
    m_fitPool.clear();
    m_fitPool.waitForDone();
}

void BackgroundReading::setPaused(bool paused) {
    *m_paused = paused;
    if (paused) {
        m_loudnessPool.waitForDone();
        m_fitPool.waitForDone();
    }
}

void BackgroundReading::measure(const QStringList& paths) {
    QStringList batch;
    for (const QString& path : paths) {
        if (m_loudnessAsked.contains(path) || m_loudnessFailed.contains(path))
            continue;
        m_loudnessAsked.insert(path);
        batch << path;
    }
    if (batch.isEmpty())
        return;
    ++m_loudnessBatches;
    // Whether each file is measured already is asked on that thread too: for
    // thousands of tracks the files' states alone take longer than a frame.
    m_loudnessPool.start([this, batch, closing = m_closing, paused = m_paused] {
        QStringList failed;
        for (const QString& path : batch) {
            if (*paused || *closing)
                break; // the rest is asked for again once the work is done
            Loudness loudness;
            const Failure failure =
                m_loudness
                    .measure(path, loudness, [closing, paused] { return !*closing && !*paused; })
                    .failure;
            // A file that could not be measured is not tried again and again;
            // one whose reading was stopped is.
            if (failure != Failure::None && failure != Failure::Cancelled)
                failed << path;
        }
        if (*closing)
            return;
        QMetaObject::invokeMethod(&m_answers, [this, batch, failed] {
            --m_loudnessBatches;
            for (const QString& path : batch)
                m_loudnessAsked.remove(path);
            for (const QString& path : failed)
                m_loudnessFailed.insert(path);
        });
    });
}

bool BackgroundReading::readFits(const QStringList& paths) {
    QStringList batch;
    for (const QString& path : paths) {
        if (m_fits.contains(path) || m_fitAsked.contains(path))
            continue;
        m_fitAsked.insert(path);
        batch << path;
    }
    if (batch.isEmpty())
        return false;
    m_fitPool.start([this, batch, closing = m_closing, paused = m_paused] {
        for (const QString& path : batch) {
            if (*closing)
                return;
            SongFit fit;
            const bool stopped = *paused;
            // A song that cannot be read stays unmarked; replacing it says why.
            if (!stopped && !CheckSongFit(path, Mp3Target{}, fit).ok())
                fit = {};
            QMetaObject::invokeMethod(&m_answers, [this, path, fit, stopped] {
                m_fitAsked.remove(path);
                if (stopped)
                    return; // read again once the work is done
                m_fits.insert(path, fit);
                if (m_fitAsked.isEmpty() && m_allFitsRead)
                    m_allFitsRead();
            });
        }
    });
    return true;
}
