// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/MpegFrames.h"

#include <cstring>

namespace {

// Searches a file for the first real MPEG audio frame by decoding the four bytes at each position
// after any ID3v2 tag. ParseMpegFrameHeader works out each frame's length, and a candidate counts
// only if that length leads from header to header through a whole chain. The frame that passes is
// then checked for a summary tag that may give the stream's frame count. Nothing is kept between
// calls, but FindMpegStream moves the file's read position.
constexpr qint64 kWindow = 64 * 1024;
constexpr int kChain = 4;

quint32 bigEndian(const unsigned char* p) {
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}

// Where a Xing/Info tag would start in the frame.
qint64 xingOffset(const MpegFrameHeader& header) {
    return header.sideInfoOffset() + header.sideInfoBytes();
}
// The frame count of a Xing/Info or VBRI header in the first frame, if any.
qint64 headerFrameCount(const unsigned char* frame, qint64 available,
                        const MpegFrameHeader& header) {
    const qint64 xing = xingOffset(header);
    // The twelve bytes are the tag name, the flags and the frame count, four each.
    if (xing + 12 <= available &&
        (std::memcmp(frame + xing, "Xing", 4) == 0 || std::memcmp(frame + xing, "Info", 4) == 0)) {
        // Bit 0 of the flags says the count is present; without it the next four bytes mean
        // something else.
        if (bigEndian(frame + xing + 4) & 1)
            return bigEndian(frame + xing + 8);
        return 0;
    }
    // VBRI sits at a fixed 36 bytes, whatever the channel mode or CRC, and its count starts 14
    // bytes in.
    if (36 + 18 <= available && std::memcmp(frame + 36, "VBRI", 4) == 0)
        return bigEndian(frame + 36 + 14);
    return 0;
}

// Whether `first`, at `at`, is followed by kChain - 1 more frames of its kind,
// each where the one before it ends.
bool chainFrom(const unsigned char* data, qint64 size, qint64 at, const MpegFrameHeader& first) {
    qint64 next = at + first.length;
    for (int frame = 1; frame < kChain; ++frame) {
        // Only the next header has to be readable, so the last frame of the chain may be cut
        // short. A stream of fewer than four frames is turned down.
        if (next + 4 > size)
            return false;
        const std::optional<MpegFrameHeader> header = ParseMpegFrameHeader(data + next);
        // Bit rate and channel mode may differ between frames, so variable bit rate streams pass.
        if (!header || header->version != first.version || header->layer != first.layer ||
            header->sampleRate != first.sampleRate)
            return false;
        next += header->length;
    }
    return true;
}

} // namespace

// Reads four bytes from `p` without a length check, so the caller must make sure they are there.
std::optional<MpegFrameHeader> ParseMpegFrameHeader(const unsigned char* p) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int versionBits = (p[1] >> 3) & 3;
    const int layerBits = (p[1] >> 1) & 3;
    const int bitrateIndex = (p[2] >> 4) & 15;
    const int rateIndex = (p[2] >> 2) & 3;
    // Besides rejecting unusable headers, this keeps the indexes inside the tables below: 1 to 14
    // for bit rates, 0 to 2 for sample rates.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 ||
        rateIndex == 3)
        return std::nullopt;
    static constexpr int kBitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static constexpr int kRates[3] = {44100, 48000, 32000};
    MpegFrameHeader header;
    header.version = versionBits == 3 ? 10 : versionBits == 2 ? 20 : 25;
    header.layer = 4 - layerBits;
    const bool mpeg1 = header.version == 10;
    header.bitrateKbps = kBitrates[mpeg1 ? 0 : 1][header.layer - 1][bitrateIndex];
    // The later versions halve or quarter the MPEG-1 rates: 44100 becomes 22050 or 11025.
    header.sampleRate = kRates[rateIndex] / (mpeg1 ? 1 : header.version == 20 ? 2 : 4);
    const int padding = (p[2] >> 1) & 1;
    header.protectedByCrc = (p[1] & 1) == 0;
    header.mono = ((p[3] >> 6) & 3) == 3;
    if (header.layer == 1) {
        header.samplesPerFrame = 384;
        header.length = (12 * header.bitrateKbps * 1000 / header.sampleRate + padding) * 4;
    } else {
        header.samplesPerFrame = header.layer == 3 && !mpeg1 ? 576 : 1152;
        // At 128 kbps and 44100 Hz, 144 * 128000 / 44100 gives 417 bytes, or 418 with padding.
        header.length =
            header.samplesPerFrame / 8 * header.bitrateKbps * 1000 / header.sampleRate + padding;
    }
    return header;
}

// Unlike headerFrameCount, this accepts a tag that carries no frame count.
bool IsMpegInfoFrame(const unsigned char* frame, qint64 available, const MpegFrameHeader& header) {
    const qint64 xing = xingOffset(header);
    if (xing + 4 <= available &&
        (std::memcmp(frame + xing, "Xing", 4) == 0 || std::memcmp(frame + xing, "Info", 4) == 0))
        return true;
    return 36 + 4 <= available && std::memcmp(frame + 36, "VBRI", 4) == 0;
}

std::optional<MpegStreamStart> FindMpegStream(QIODevice& file) {
    // An ID3v2 tag is skipped by the size its header gives, however large.
    qint64 start = 0;
    if (!file.seek(0))
        return std::nullopt;
    const QByteArray id3 = file.read(10);
    if (id3.size() == 10 && id3.startsWith("ID3")) {
        const auto* p = reinterpret_cast<const unsigned char*>(id3.constData());
        if ((p[6] | p[7] | p[8] | p[9]) & 0x80)
            return std::nullopt;
        // Each size byte holds seven bits: 0, 0, 2, 1 means 257, so audio starts at 267, or 277
        // when a footer is flagged.
        start = 10 + ((qint64(p[6]) << 21) | (qint64(p[7]) << 14) | (qint64(p[8]) << 7) | p[9]) +
                ((p[5] & 0x10) ? 10 : 0);
    }
    // Enough for the window and a chain of the largest frames after it.
    if (!file.seek(start))
        return std::nullopt;
    // The longest frame is Layer II at 160 kbps and 8000 Hz: 2881 bytes with padding.
    const QByteArray bytes = file.read(kWindow + kChain * 2900);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qint64 size = bytes.size();
    for (qint64 at = 0; at + 4 <= size && at < kWindow; ++at) {
        const std::optional<MpegFrameHeader> first = ParseMpegFrameHeader(data + at);
        // A failed candidate moves the search on by one byte, not by its claimed length, which may
        // be false.
        if (!first || !chainFrom(data, size, at, *first))
            continue;
        MpegStreamStart stream;
        stream.offset = start + at;
        stream.version = first->version;
        stream.layer = first->layer;
        stream.bitrateKbps = first->bitrateKbps;
        stream.sampleRate = first->sampleRate;
        stream.samplesPerFrame = first->samplesPerFrame;
        stream.frames = headerFrameCount(data + at, size - at, *first);
        return stream;
    }
    return std::nullopt;
}
