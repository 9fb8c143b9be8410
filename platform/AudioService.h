// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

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

    // Safe from any thread, for tests and benchmarks: the position of the
    // current playback in milliseconds, and whether something plays now. A
    // service that cannot tell says 0 and false.
    virtual qint64 position() const { return 0; }
    virtual bool isPlaying() const { return false; }
};
