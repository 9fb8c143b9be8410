// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/QtAudioService.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

// Lives on the player thread and owns the player there.
class AudioPlayerWorker final : public QObject {
public:
    explicit AudioPlayerWorker(QtAudioService::Shared& shared) : m_shared(shared) {}
    ~AudioPlayerWorker() override { discard(); }

    void play(const QString& path, int count, quint64 request) {
        discard();
        if (request != m_shared.request || path.isEmpty())
            return; // a newer request came meanwhile
        m_output = std::make_unique<QAudioOutput>();
        m_player = std::make_unique<QMediaPlayer>();
        // Without an audio output the player never advances.
        m_player->setAudioOutput(m_output.get());
        m_player->setLoops(count);
        QMediaPlayer* player = m_player.get();
        QObject::connect(player, &QMediaPlayer::positionChanged, player,
                         [this, request](qint64 position) {
                             if (request == m_shared.request)
                                 m_shared.position = position;
                         });
        QObject::connect(player, &QMediaPlayer::playbackStateChanged, player,
                         [this, request](QMediaPlayer::PlaybackState state) {
                             if (request == m_shared.request)
                                 m_shared.playing = state == QMediaPlayer::PlayingState;
                         });
        m_player->setSource(QUrl::fromLocalFile(path));
        m_player->play();
    }

    void stop() { discard(); }

private:
    // Stopping and deleting a pipeline that failed can block for a while;
    // that is this thread's business only.
    void discard() {
        if (m_player) {
            m_player->disconnect();
            m_player->stop();
        }
        m_player.reset();
        m_output.reset();
    }

    QtAudioService::Shared& m_shared;
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
};

QtAudioService::QtAudioService() = default;

QtAudioService::~QtAudioService() {
    if (!m_worker)
        return;
    // The player is torn down on its own thread before that thread ends; at
    // exit the wait is no one's loss.
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void QtAudioService::ensureThread() {
    if (m_worker)
        return;
    m_thread.setObjectName(QStringLiteral("tessaroon-audio"));
    m_thread.start();
    m_worker = new AudioPlayerWorker(m_shared);
    m_worker->moveToThread(&m_thread);
}

void QtAudioService::play(const QString& path, int count) {
    const quint64 request = ++m_shared.request;
    m_shared.playing = false;
    m_shared.position = 0;
    if (path.isEmpty() && !m_worker)
        return;
    ensureThread();
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, path, count, request] {
        worker->play(path, count, request);
    });
}

void QtAudioService::stop() {
    ++m_shared.request;
    m_shared.playing = false;
    if (m_worker)
        QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->stop(); });
}

qint64 QtAudioService::position() const {
    return m_shared.position;
}

bool QtAudioService::isPlaying() const {
    return m_shared.playing;
}
