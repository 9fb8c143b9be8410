// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Failure.h"

#include <QString>

#include <functional>
#include <vector>

// A song's shape for drawing: the lowest and the highest sample of each
// stretch of kPeakSeconds, of the song mixed to one channel.
struct Waveform {
    // 10 ms: a column of a waveform a screen wide shows a minute or more, and
    // a thousand stretches a column is still little to draw.
    static constexpr double kPeakSeconds = 0.01;
    // Read at 10 kHz, a hundred samples a stretch: what a column shows is
    // the same as at the song's own rate.
    static constexpr int kRate = 10000;
    // At most an hour is read (360,000 stretches, 3 MB).
    static constexpr double kLongest = 3600;

    double seconds = 0; // the song's length, as its container says, or as read
    std::vector<float> low;
    std::vector<float> high;
};

// Reads the waveform of `path` (any format the song decoder reads). Its length
// is known before anything is decoded; `grown` hears the waveform read so far
// about every tenth of it, and `keepGoing` is asked between blocks of the
// decoding; Cancelled when either says stop.
Result ReadWaveform(const QString& path, Waveform& waveform,
                    const std::function<bool(const Waveform& soFar)>& grown = {},
                    const std::function<bool()>& keepGoing = {});
