// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QIODevice>

#include <optional>

// The start of an MPEG audio stream, found by reading only the first bytes of
// a file. TagLib finds the first frame by scanning the whole file when there
// is none near the start (half a minute for 256 MiB of zeros) and reads the
// last frame by scanning back from the end, so it decides only after this has
// found real frames; this one reads at most the ID3v2 header and 64 KiB.
struct MpegStreamStart {
    qint64 offset = 0; // of the first frame
    int version = 0;   // 10 = MPEG-1, 20 = MPEG-2, 25 = MPEG-2.5
    int layer = 0;     // 1, 2 or 3
    int bitrateKbps = 0;
    int sampleRate = 0;
    int samplesPerFrame = 0;
    qint64 frames = 0; // from a Xing, Info or VBRI header; 0 when there is none
};

// One MPEG audio frame header, by the frame layout of ISO 11172-3, 13818-3
// and the 2.5 extension.
struct MpegFrameHeader {
    int version = 0; // 10 = MPEG-1, 20 = MPEG-2, 25 = MPEG-2.5
    int layer = 0;   // 1, 2 or 3
    int bitrateKbps = 0;
    int sampleRate = 0;
    int samplesPerFrame = 0;
    int length = 0; // bytes, header included
    bool mono = false;
    bool protectedByCrc = false; // a 16-bit CRC follows the header

    // Bytes of Layer III side information after the header (and its CRC).
    int sideInfoBytes() const { return version == 10 ? (mono ? 17 : 32) : (mono ? 9 : 17); }
    // Where the side information starts in the frame.
    int sideInfoOffset() const { return 4 + (protectedByCrc ? 2 : 0); }
};

// The 4-byte header at `p`; nothing for sync errors, reserved values and the
// free format, which no frame length can be worked out for.
std::optional<MpegFrameHeader> ParseMpegFrameHeader(const unsigned char* p);

// Whether the frame at `frame` (with `available` bytes readable from it) is a
// Xing, Info or VBRI frame: the encoder's summary, with no audio in it.
bool IsMpegInfoFrame(const unsigned char* frame, qint64 available, const MpegFrameHeader& header);

// The first frame of a chain of at least four consecutive MPEG audio frames
// of one version, layer and sample rate, starting within 64 KiB after an
// ID3v2 tag (or the file's start); nothing when there is none.
std::optional<MpegStreamStart> FindMpegStream(QIODevice& file);
