// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/AudioService.h"

#include <QThread>

#include <atomic>
#include <memory>

class AudioPlayerWorker;

// Plays through Qt Multimedia on a thread of its own. Making, starting and
// especially tearing down a GStreamer pipeline that failed can take up to a
// second; on this thread that never holds up the window. Every request gets a
// fresh player, so an error that a pipeline reports late can never spoil the
// next preview. The thread and the first player are made on the first request,
// not at start.
class QtAudioService final : public AudioService {
public:
    QtAudioService();
    ~QtAudioService() override;

    void play(const QString& path, int count) override;
    void stop() override;

    qint64 position() const override;
    bool isPlaying() const override;

    // Figures the player thread hands back, tagged with the request they
    // belong to; figures of an older request are dropped.
    struct Shared {
        std::atomic<quint64> request{0};
        std::atomic<qint64> position{0};
        std::atomic<bool> playing{false};
    };

private:
    void ensureThread();

    Shared m_shared;
    QThread m_thread;
    AudioPlayerWorker* m_worker = nullptr;
};
