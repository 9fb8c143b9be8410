// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/MpegFrames.h"

#include <QtGlobal>

#include <array>

// The Layer III side information that follows a frame's header, as ISO/IEC
// 11172-3 and 13818-3 lay it out: where each granule's fields are, reading
// and writing them, and the frame's CRC over it.

// Where each granule (of each channel) starts in the side information, in bits.
struct MpegGranules {
    int count = 0;
    std::array<int, 4> start{};
};
MpegGranules GranulesOf(const MpegFrameHeader& header);

// Within a granule: part2_3_length (12 bits), big_values (9), global_gain (8).
constexpr int kGranuleLengthBits = 12;
constexpr int kGranuleGlobalGainBit = 21;

// Up to 16 bits at any bit offset, most significant first. Both read through
// a three-byte window: two bytes after the last field must be readable.
unsigned ReadSideInfoBits(const uchar* data, int bit, int count);
void WriteSideInfoBits(uchar* data, int bit, int count, unsigned value);

// CRC-16 of the frame (polynomial 0x8005, start 0xFFFF) over the header's last
// two bytes and the side information.
quint16 MpegFrameCrc(const uchar* header, const uchar* sideInfo, int sideInfoBytes);
