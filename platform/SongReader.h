// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <memory>

// Reads a song of another format than MP3 (FLAC, Ogg, Opus, WAV, AIFF, M4A) as
// 16-bit interleaved samples at its own rate, a block at a time as a player
// asks for them, with FFmpeg's libraries; the player's counterpart of
// Mp3Decoder. More than two channels are mixed down to two. A build without
// FFmpeg opens nothing.
class SongReader {
public:
    SongReader();
    ~SongReader();
    SongReader(const SongReader&) = delete;
    SongReader& operator=(const SongReader&) = delete;

    // Opens `path` and learns its format. False when it cannot be read or
    // holds no audio FFmpeg decodes.
    bool open(const QString& path);

    int sampleRate() const;
    int channels() const;
    int bytesPerFrame() const { return 2 * channels(); }

    // Decodes up to `size` bytes (whole sample frames) into `out`. Returns the
    // bytes written: 0 at the end of the song (or for a `size` below one
    // sample frame), -1 when decoding fails.
    qint64 read(char* out, qint64 size);

    // Back to the start, for playing the song again.
    bool rewind();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
