// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Failure.h"

#include <QString>

#include <memory>

class QFileDevice;

// The MP3 a game expects: its sample rate, its channels, and its bit rate
// (a constant one, or LAME's -V 2 where the game's track varies).
struct Mp3Target {
    int sampleRate = 44100;
    int channels = 2;
    int cbrKbps = 192; // 0 for variable (-V 2)
};

// Encodes interleaved float samples (full scale ±1) to MP3 with LAME, into a
// file opened for writing and reading. The first frame is LAME's Info tag,
// written last: it says how many samples the encoder added before and after
// the music, so players and games that read it loop without a gap.
class Mp3Encoder {
public:
    Mp3Encoder();
    ~Mp3Encoder();
    Mp3Encoder(const Mp3Encoder&) = delete;
    Mp3Encoder& operator=(const Mp3Encoder&) = delete;

    // Whether this build can encode at all.
    static bool available();

    // `wraps`: the file is a loop, played from its end straight into its
    // start. Its padding at the end, which a player that ignores the Info
    // tag plays as silence before the wrap, is then the file's own first
    // samples instead, and the tag says to trim them.
    Result start(const Mp3Target& target, QFileDevice& out, bool wraps = false);
    // For a file that wraps, before any add: what leads into the file's
    // start (the end of the loop), which such a player hears after the
    // silence every MP3 starts with, and the tag says to trim.
    Result lead(const float* interleaved, int frames);
    Result add(const float* interleaved, int frames);
    // Flushes the encoder and puts the Info tag in the first frame's place.
    Result finish();

    // Adds to the encoder delay and padding an Info tag frame says, in
    // sample frames (and mends the tag's checksum); false for anything but
    // LAME's tag with room for that many more.
    static bool extendTag(unsigned char* tag, qsizetype size, int moreDelay, int morePadding);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
