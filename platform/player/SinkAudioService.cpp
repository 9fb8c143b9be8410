// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/player/SinkAudioService.h"

#include "platform/player/DecodingAudioDevice.h"

#include <QAudioSink>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>

Q_LOGGING_CATEGORY(lcPlayer, "tessaroon.audio", QtWarningMsg)

namespace {
qint64 steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// How often the sink is topped up and its position read while something plays.
constexpr int kTickMs = 10;
// What the sound server holds ahead of what it plays. The first sound is not
// held back for it (the first block is written at once and the rest follows
// as fast as it decodes), so it can be long: long enough to ride out a busy
// machine, and to cover a sound server whose sink renders seconds at a time
// (PulseAudio's null sink, on a machine without a sound card).
constexpr qint64 kBufferUs = 2'000'000;
// The most handed to the sink at once.
constexpr qint64 kChunk = 16 * 1024;
// A sink that stops advancing (a sound server that went away or hangs) counts
// as done after this many readings without progress. Before the first sound
// it is given longer: a busy sound server can take a second or two to start
// a new stream (its null or idle sink wakes up only at its latency).
constexpr int kStalledReadings = 300;
constexpr int kStartReadings = 1500;
} // namespace

// Lives on the player thread and owns the sink and the decoder there.
//
// The samples are pushed: the first block goes to the sink as soon as it has
// opened, then each tick tops it up with what it has room for. (A sink pulling
// from the device would take its first samples only at its first timer tick,
// 20 ms later with Qt's PulseAudio sink.)
class SinkPlayerWorker final : public QObject {
public:
    // The timer is a child, so it moves to the player thread with the worker.
    explicit SinkPlayerWorker(SinkAudioService::Shared& shared) : m_shared(shared), m_tick(this) {
        m_tick.setInterval(kTickMs);
        QObject::connect(&m_tick, &QTimer::timeout, this, [this] { onTick(); });
    }
    ~SinkPlayerWorker() override { discard(); }

    void play(const QString& path, int count, quint64 request) {
        discard();
        if (request != m_shared.request || path.isEmpty())
            return; // a newer request came meanwhile
        // Made whole before it is kept: the sink, the decoder and the sink's
        // input are there together or not at all.
        auto device = std::make_unique<DecodingAudioDevice>();
        if (!device->start(path, count))
            return; // nothing to play, and nothing to say about it
        const QAudioDevice output = QMediaDevices::defaultAudioOutput();
        if (output.isNull())
            return; // no sound server: previews are silent
        auto sink = std::make_unique<QAudioSink>(output, device->format());
        sink->setBufferSize(device->format().bytesForDuration(kBufferUs));
        QObject::connect(sink.get(), &QAudioSink::stateChanged, this,
                         [this, request](QAudio::State state) { onState(request, state); });
        QIODevice* input = sink->start();
        // Opening may have run a nested event loop in which a newer request
        // came, or this one was stopped.
        if (!input || sink->state() == QAudio::StoppedState || request != m_shared.request) {
            sink->disconnect(this);
            sink->stop();
            return; // the sound server would not take the stream, or it is too late
        }
        m_request = request;
        m_device = std::move(device);
        m_sink = std::move(sink);
        // The sink deletes its input when it closes on its own (a sound
        // server that went away); the pointer then turns null.
        m_input = input;
        m_shared.playing = request == m_shared.request;
        feed();
        m_tick.start();
    }

    void stop() { discard(); }

private:
    void onState(quint64 request, QAudio::State state) {
        if (request == m_shared.request && m_sink && state == QAudio::StoppedState &&
            m_sink->error() != QAudio::NoError)
            finish();
    }

    void onTick() {
        feed();
        publishPosition();
    }

    // Hands the sink as much as it has room for.
    void feed() {
        if (!m_sink || !m_input || !m_device) {
            qCDebug(lcPlayer) << "feed: nothing to feed" << bool(m_sink) << bool(m_input)
                              << bool(m_device);
            return;
        }
        qint64 room = m_sink->bytesFree();
        qCDebug(lcPlayer) << "feed: room" << room << "state" << m_sink->state() << "error"
                          << m_sink->error() << "delivered" << m_device->delivered();
        char block[kChunk];
        while (room > 0 && !m_device->atEnd()) {
            const qint64 got = m_device->read(block, std::min(room, kChunk));
            if (got <= 0)
                break;
            if (!write(block, got))
                return;
            room -= got;
            if (m_shared.firstAudioAt == 0 && m_request == m_shared.request)
                m_shared.firstAudioAt = steadyNow();
        }
        if (m_device->atEnd() && !m_drained) {
            // A sound server starts playing once it holds a buffer's worth;
            // silence after the last samples gets a short file going too.
            m_drained = true;
            m_silence = m_device->format().bytesForDuration(kBufferUs);
        }
        while (m_silence > 0 && room > 0) {
            const qint64 size = std::min({m_silence, room, kChunk});
            std::fill_n(block, size, 0);
            if (!write(block, size))
                return;
            m_silence -= size;
            room -= size;
        }
    }

    bool write(const char* data, qint64 size) {
        while (size > 0) {
            if (!m_input)
                return false;
            const qint64 written = m_input->write(data, size);
            if (written <= 0)
                return false; // the sink is full after all; the next tick goes on
            data += written;
            size -= written;
        }
        return true;
    }

    void publishPosition() {
        if (!m_sink || !m_device || m_request != m_shared.request)
            return;
        const qint64 played = m_sink->processedUSecs();
        m_stalled = played == m_lastPlayed ? m_stalled + 1 : 0;
        m_lastPlayed = played;
        const qint64 samples = m_device->format().durationForBytes(m_device->delivered());
        m_shared.position = std::min(played, samples) / 1000;
        if (m_drained && played >= samples) {
            finish();
            return;
        }
        // A sink that stopped advancing is not playing; the feeding goes on,
        // so a sound server that was only slow is caught up with, and the
        // preview counts as playing again once it advances.
        const int patience = played > 0 ? kStalledReadings : kStartReadings;
        m_shared.playing = m_stalled < patience;
    }

    void finish() {
        m_tick.stop();
        if (m_request == m_shared.request)
            m_shared.playing = false;
    }

    // Tearing a sink down can run a nested event loop (Qt's PulseAudio sink
    // does), which may start the next request's playback meanwhile; so the
    // playback is taken out of the members first and torn down from locals,
    // and a playback made in between is left alone.
    void discard() {
        m_tick.stop();
        m_drained = false;
        m_silence = 0;
        m_stalled = 0;
        m_lastPlayed = -1;
        m_input = nullptr; // owned by the sink
        std::unique_ptr<QAudioSink> sink = std::move(m_sink);
        std::unique_ptr<DecodingAudioDevice> device = std::move(m_device);
        if (sink) {
            sink->disconnect(this);
            sink->stop();
        }
    }

    SinkAudioService::Shared& m_shared;
    QTimer m_tick;
    quint64 m_request = 0;
    bool m_drained = false;
    qint64 m_silence = 0;
    int m_stalled = 0;
    qint64 m_lastPlayed = -1;
    std::unique_ptr<DecodingAudioDevice> m_device;
    std::unique_ptr<QAudioSink> m_sink;
    QPointer<QIODevice> m_input;
};

SinkAudioService::SinkAudioService() = default;

SinkAudioService::~SinkAudioService() {
    if (!m_worker)
        return;
    // The sink is torn down on its own thread before that thread ends.
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void SinkAudioService::ensureThread() {
    if (m_worker)
        return;
    m_thread.setObjectName(QStringLiteral("tessaroon-audio"));
    m_thread.start();
    m_worker = new SinkPlayerWorker(m_shared);
    m_worker->moveToThread(&m_thread);
}

void SinkAudioService::play(const QString& path, int count) {
    const quint64 request = ++m_shared.request;
    m_shared.playing = false;
    m_shared.position = 0;
    m_shared.firstAudioAt = 0;
    if (path.isEmpty() && !m_worker)
        return;
    ensureThread();
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, path, count, request] {
        worker->play(path, count, request);
    });
}

void SinkAudioService::stop() {
    ++m_shared.request;
    m_shared.playing = false;
    if (m_worker)
        QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->stop(); });
}

qint64 SinkAudioService::position() const {
    return m_shared.position;
}

bool SinkAudioService::isPlaying() const {
    return m_shared.playing;
}
