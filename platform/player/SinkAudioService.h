// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/AudioService.h"

#include <QThread>

#include <atomic>

class SinkPlayerWorker;

// Plays MP3 previews: libmpg123 decodes, a QAudioSink (PulseAudio on Linux,
// WASAPI on Windows) pulls the samples, all on a thread of the player's own,
// so opening a sound server that is slow or gone never holds up the window.
// Every request gets a fresh sink; figures of an older request are dropped.
// The thread is made on the first request, not at start.
class SinkAudioService final : public AudioService {
public:
    SinkAudioService();
    ~SinkAudioService() override;

    void play(const QString& path, int count) override;
    void stop() override;

    // The time the sink has played, from the samples it has consumed.
    qint64 position() const override;
    bool isPlaying() const override;

    // For the benchmark: when (std::chrono::steady_clock, in nanoseconds) the
    // sink took the first samples of the current request; 0 until then.
    qint64 firstAudioAt() const { return m_shared.firstAudioAt; }

    // What the player thread hands back, tagged with the request it belongs to.
    struct Shared {
        std::atomic<quint64> request{0};
        std::atomic<qint64> position{0};
        std::atomic<bool> playing{false};
        std::atomic<qint64> firstAudioAt{0};
    };

private:
    void ensureThread();

    Shared m_shared;
    QThread m_thread;
    SinkPlayerWorker* m_worker = nullptr;
};
