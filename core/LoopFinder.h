// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Failure.h"

#include <QString>

#include <functional>
#include <vector>

// A stretch of a song that can be played over and over: where the game wraps
// from its end back to its start the music goes on as it did after the start.
struct FoundLoop {
    double start = 0; // seconds into the song
    double end = 0;
    // 0 to 1: how much more alike the music around the end is to the music
    // around the start, in harmony and loudness, than two moments of the
    // song usually are, and how well the waveforms meet at the seam.
    double score = 0;
};

// Finds a song's loop the way a listener hears one: beats (aubio's beat
// tracker), and for each beat the harmony (a chroma of aubio's spectra) and
// the loudness; a start and an end a whole number of bars apart whose
// following bars sound alike; then the end moved to the sample where the
// waveform after it matches the waveform after the start best, and both moved
// together to where the blend before them differs least. Loops of 30 seconds
// or more are preferred unless a shorter one is clearly better, and none is
// longer than a loop can be written (SongEdit::kLongestRepeated). Holds at
// most the first ten minutes of samples (53 MB) and the likeness of every
// beat to every other (36 MB at the most beats it looks at).
class LoopFinder {
public:
    // The rate the song is read at: the music's harmony and beats lie well
    // below its 11 kHz, and a sample of it is 45 µs, finer than the
    // millisecond the times are given in.
    static constexpr int kRate = 22050;
    // Only the first ten minutes are looked at: a loop is found in them or
    // not at all, and a longer song costs no more memory (53 MB).
    static constexpr double kLongestLooked = 600;
    static constexpr double kShortestLoop = 4;
    static constexpr double kPreferredLoop = 30;
    // Below this a stretch is no loop: the wrap would be heard.
    static constexpr double kLeastScore = 0.3;

    // The loop in `mono` (kRate samples a second); false when there is none,
    // or `keepGoing` said stop (asked every second of music or so).
    static bool find(const std::vector<float>& mono, FoundLoop& loop,
                     const std::function<bool()>& keepGoing = {});
};

// Reads `path` (any format the song decoder reads) and finds its loop:
// NoLoopFound when it has none, Cancelled when `keepGoing` said stop, or why
// the song could not be read.
Result FindSongLoop(const QString& path, FoundLoop& loop,
                    const std::function<bool()>& keepGoing = {});
