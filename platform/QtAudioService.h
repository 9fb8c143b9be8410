#pragma once

#include "platform/AudioService.h"

#include <memory>

class QAudioOutput;
class QMediaPlayer;

// Plays through Qt Multimedia. The player is made on the first request, not at
// start, because creating it costs the window's start-up a noticeable moment.
class QtAudioService final : public AudioService {
public:
    QtAudioService();
    ~QtAudioService() override;

    void play(const QString& path, int count) override;
    void stop() override;

    // For tests: the position of the current playback in milliseconds, and
    // whether something is playing now.
    qint64 position() const;
    bool isPlaying() const;

private:
    void ensurePlayer();
    void discardPlayer();

    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
    bool m_failed = false;
};
