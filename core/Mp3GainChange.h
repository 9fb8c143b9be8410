// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Failure.h"
#include "platform/FileCopyService.h"

#include <QString>

#include <functional>

// Making an MP3 louder or quieter without decoding it: every granule of every
// Layer III frame carries a global gain, the scale of all its samples in steps
// of 2^(1/4) (1.5 dB). Adding the same number to each one scales the whole
// song exactly, losslessly and reversibly, and leaves its size, bitrate and
// length as they were.
struct GainChange {
    int steps = 0;       // what was asked, limited so no gain field overflows
    qint64 frames = 0;   // frames changed
    BytePatches patches; // the bytes of the file that change, by offset
};

// Reads `path` and works out the bytes that change when every granule's
// global gain moves by `steps`: the gain fields themselves and, in frames
// protected by a CRC, the CRC. ID3v2, ID3v1 and APE tags and a leading
// Xing/Info/VBRI frame stay as they are. Handles MPEG-1, -2 and -2.5 Layer
// III, mono and stereo. A file it cannot follow frame by frame to its end
// (free format, a different layer, bytes that are no frame) is refused with
// FramesUnusable rather than half changed; NotMp3 when it holds no MPEG audio.
Result PlanGainChange(const QString& path, int steps, GainChange& change,
                      const std::function<bool()>& keepGoing = {});
