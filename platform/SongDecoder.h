// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Failure.h"

#include <QString>

#include <functional>

// What a song file holds, as its container and its first audio stream say.
struct SongFormat {
    QString
        codec; // FFmpeg's short name: "mp3", "flac", "vorbis", "opus", "aac", "alac", "pcm_s16le"…
    int sampleRate = 0;
    int channels = 0;
    int bitrateKbps = 0; // the stream's or, failing that, the container's; 0 when unknown
    qint64 durationMs = 0;
};

// Reads songs of any format FFmpeg's libraries decode (FLAC, Ogg Vorbis, Opus,
// WAV, AIFF, M4A with AAC or ALAC, MP3…). Everything in the file is input: a
// file that cannot be opened is SourceUnreadable, one without decodable audio
// NotMp3 (the refusal every chosen file gets), with FFmpeg's words in the
// detail. Safe to use from any thread, one song per call.
class SongDecoder {
public:
    // Whether this build can read other formats than MP3 at all (its songs
    // module is there; asking does not load it).
    static bool available();

    static Result probe(const QString& path, SongFormat& format);

    // Decodes the song into interleaved 32-bit float samples at `sampleRate`
    // and `channels` (resampled and remixed as needed) and hands them to
    // `take` a block at a time (`frames` samples per channel). `keepGoing` is
    // asked between blocks with the bytes read so far and the file's size;
    // when it, or `take`, answers false the decoding stops as Cancelled.
    using SampleSink = std::function<bool(const float* interleaved, int frames)>;
    using Progress = std::function<bool(qint64 done, qint64 total)>;
    static Result decode(const QString& path, int sampleRate, int channels, const SampleSink& take,
                         const Progress& keepGoing = {});
};
