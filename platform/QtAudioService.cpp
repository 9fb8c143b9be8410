#include "platform/QtAudioService.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

QtAudioService::QtAudioService() = default;

QtAudioService::~QtAudioService() {
    discardPlayer();
}

void QtAudioService::ensurePlayer() {
    if (m_player)
        return;
    m_player = std::make_unique<QMediaPlayer>();
    // Without an audio output the player never advances.
    m_output = std::make_unique<QAudioOutput>();
    m_player->setAudioOutput(m_output.get());
    m_failed = false;
    QObject::connect(m_player.get(), &QMediaPlayer::errorOccurred, m_player.get(),
                     [this](QMediaPlayer::Error error) {
                         if (error != QMediaPlayer::NoError)
                             m_failed = true;
                     });
}

// After a playback error the GStreamer pipeline can take about a second to
// stop; a fresh player later costs less than making the user wait now.
void QtAudioService::discardPlayer() {
    if (m_player)
        m_player->disconnect();
    m_player.reset();
    m_output.reset();
    m_failed = false;
}

void QtAudioService::play(const QString& path, int count) {
    stop();
    if (path.isEmpty())
        return;
    ensurePlayer();
    m_player->setLoops(count);
    // Replaying the source just stopped can leave the pipeline stuck at its
    // start; loading the file afresh avoids that.
    m_player->setSource(QUrl());
    m_player->setSource(QUrl::fromLocalFile(path));
    m_player->play();
}

void QtAudioService::stop() {
    if (!m_player)
        return;
    if (m_failed)
        discardPlayer();
    else
        m_player->stop();
}

qint64 QtAudioService::position() const {
    return m_player ? m_player->position() : 0;
}

bool QtAudioService::isPlaying() const {
    return m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
}
