#pragma once

#include <QString>

// MP3 playback for previews.
class AudioService {
public:
    virtual ~AudioService() = default;

    // Starts playing `path` `count` times in a row in the background and returns
    // at once; a new request replaces the current playback. A path that cannot be
    // played is ignored quietly.
    virtual void play(const QString& path, int count) = 0;

    // Stops what play() started; harmless when nothing plays.
    virtual void stop() = 0;
};
