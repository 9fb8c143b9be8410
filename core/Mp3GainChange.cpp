// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Hand-written: the MP3 gain tools that do this are programs, not libraries,
// and libmpg123 decodes frames but does not rewrite them. The layout followed
// here is the one of ISO/IEC 11172-3 and 13818-3 (the frame header and the
// Layer III side information).

#include "core/Mp3GainChange.h"

#include "platform/MpegFrames.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cstring>

namespace {
// Version, layer, sample rate and the channel count stay the same all
// through a stream; stereo and joint stereo frames may alternate, and encoders
// write the Info frame as plain stereo.
bool sameStream(const MpegFrameHeader& a, const MpegFrameHeader& b) {
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate &&
           a.mono == b.mono;
}

// Up to 16 bits at any bit offset, most significant first.
unsigned readBits(const uchar* data, int bit, int count) {
    const int byte = bit / 8;
    const quint32 window =
        quint32(data[byte]) << 16 | quint32(data[byte + 1]) << 8 | data[byte + 2];
    return (window >> (24 - bit % 8 - count)) & ((1u << count) - 1);
}

void writeBits(uchar* data, int bit, int count, unsigned value) {
    const int byte = bit / 8;
    const int shift = 24 - bit % 8 - count;
    const quint32 mask = ((1u << count) - 1) << shift;
    quint32 window = quint32(data[byte]) << 16 | quint32(data[byte + 1]) << 8 | data[byte + 2];
    window = (window & ~mask) | ((quint32(value) << shift) & mask);
    data[byte] = uchar(window >> 16);
    data[byte + 1] = uchar(window >> 8);
    data[byte + 2] = uchar(window);
}

// CRC-16 of the frame (polynomial 0x8005, start 0xFFFF) over the header's last
// two bytes and the side information.
quint16 frameCrc(const uchar* header, const uchar* sideInfo, int sideInfoBytes) {
    quint16 crc = 0xFFFF;
    auto add = [&crc](uchar byte) {
        for (int i = 7; i >= 0; --i) {
            const bool top = (crc & 0x8000) != 0;
            const bool bit = ((byte >> i) & 1) != 0;
            crc = quint16(crc << 1);
            if (top != bit)
                crc ^= 0x8005;
        }
    };
    add(header[2]);
    add(header[3]);
    for (int i = 0; i < sideInfoBytes; ++i)
        add(sideInfo[i]);
    return crc;
}

// Where each granule's fields start in the side information, in bits.
struct Granules {
    int count = 0;
    std::array<int, 4> start{};
};

Granules granulesOf(const MpegFrameHeader& header) {
    const int channels = header.mono ? 1 : 2;
    Granules g;
    // main_data_begin, private bits and (MPEG-1) scfsi come first; then each
    // granule of each channel: 59 bits in MPEG-1, 63 in MPEG-2 and 2.5.
    const bool mpeg1 = header.version == 10;
    const int first = mpeg1 ? (header.mono ? 18 : 20) : (header.mono ? 9 : 10);
    const int each = mpeg1 ? 59 : 63;
    g.count = (mpeg1 ? 2 : 1) * channels;
    for (int i = 0; i < g.count; ++i)
        g.start[size_t(i)] = first + i * each;
    return g;
}
// Within a granule: part2_3_length (12 bits), big_values (9), global_gain (8).
constexpr int kGainBit = 21;

// The end of the audio: before an ID3v1 tag and an APE tag (usually in that
// order from the end, but either may come last), if there are any.
qint64 audioEnd(const uchar* data, qint64 size) {
    qint64 end = size;
    for (int tag = 0; tag < 2; ++tag) {
        if (end >= 128 && std::memcmp(data + end - 128, "TAG", 3) == 0) {
            end -= 128;
        } else if (end >= 32 && std::memcmp(data + end - 32, "APETAGEX", 8) == 0) {
            const uchar* footer = data + end - 32;
            const quint32 tagSize = quint32(footer[12]) | quint32(footer[13]) << 8 |
                                    quint32(footer[14]) << 16 | quint32(footer[15]) << 24;
            const bool hasHeader = (footer[23] & 0x80) != 0;
            const qint64 whole = qint64(tagSize) + (hasHeader ? 32 : 0);
            if (whole > end)
                break;
            end -= whole;
        }
    }
    return end;
}

bool allZero(const uchar* data, qint64 size) {
    return std::all_of(data, data + size, [](uchar b) { return b == 0; });
}
} // namespace

Result PlanGainChange(const QString& path, int steps, GainChange& change,
                      const std::function<bool()>& keepGoing) {
    change = {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {Failure::SourceUnreadable, file.errorString(), path};
    const std::optional<MpegStreamStart> stream = FindMpegStream(file);
    if (!stream)
        return {Failure::NotMp3, {}, path};
    if (stream->layer != 3)
        return {Failure::FramesUnusable, QStringLiteral("Layer %1").arg(stream->layer), path};
    const qint64 size = file.size();
    const uchar* data = file.map(0, size);
    if (!data)
        return {Failure::SourceUnreadable, file.errorString(), path};
    const qint64 end = audioEnd(data, size);

    // Two passes over the frames: the first finds the gains in use (so no
    // field overflows), the second writes the patches.
    struct Frame {
        qint64 offset;
        MpegFrameHeader header;
    };
    std::vector<Frame> frames;
    unsigned lowest = 255;
    unsigned highest = 0;
    std::optional<MpegFrameHeader> streamHeader;
    qint64 at = stream->offset;
    while (at < end) {
        if (keepGoing && frames.size() % 4096 == 0 && !keepGoing())
            return {Failure::Cancelled, {}, path};
        const std::optional<MpegFrameHeader> parsed =
            end - at < 4 ? std::nullopt : ParseMpegFrameHeader(data + at);
        if (!parsed || parsed->layer != 3 ||
            (streamHeader && !sameStream(*parsed, *streamHeader))) {
            // Zeros after the last frame are padding; anything else is not a
            // file this can follow.
            if (allZero(data + at, end - at))
                break;
            return {Failure::FramesUnusable, QStringLiteral("字节 %1").arg(at), path};
        }
        const MpegFrameHeader& header = *parsed;
        if (!streamHeader)
            streamHeader = header;
        const int sideAt = header.sideInfoOffset();
        // (Bits are read through a three-byte window: two spare bytes.)
        if (end - at < sideAt + header.sideInfoBytes() + 2)
            break; // a last frame cut short before its gains: left as it is
        if (!(frames.empty() && IsMpegInfoFrame(data + at, end - at, header))) {
            const Granules granules = granulesOf(header);
            for (int g = 0; g < granules.count; ++g) {
                const uchar* side = data + at + sideAt;
                // A granule without any coded values is silence at any gain.
                if (readBits(side, granules.start[size_t(g)], 12) == 0)
                    continue;
                const unsigned gain = readBits(side, granules.start[size_t(g)] + kGainBit, 8);
                lowest = std::min(lowest, gain);
                highest = std::max(highest, gain);
            }
            frames.push_back({at, header});
        } else {
            frames.push_back({-1 - at, header}); // kept as it is
        }
        at += header.length;
    }
    if (highest >= lowest)
        steps = std::clamp(steps, -int(lowest), 255 - int(highest));
    change.steps = steps;
    if (steps == 0)
        return {};

    for (const Frame& frame : frames) {
        if (frame.offset < 0)
            continue;
        const MpegFrameHeader& header = frame.header;
        const int sideAt = header.sideInfoOffset();
        const uchar* original = data + frame.offset + sideAt;
        std::array<uchar, 34> side{}; // two spare bytes for the bit window
        std::memcpy(side.data(), original, size_t(header.sideInfoBytes()));
        const Granules granules = granulesOf(header);
        for (int g = 0; g < granules.count; ++g) {
            const int bit = granules.start[size_t(g)] + kGainBit;
            const int gain = int(readBits(side.data(), bit, 8)) + steps;
            writeBits(side.data(), bit, 8, unsigned(std::clamp(gain, 0, 255)));
        }
        // In the order of the file: the CRC comes before the side information.
        if (header.protectedByCrc) {
            const quint16 crc = frameCrc(data + frame.offset, side.data(), header.sideInfoBytes());
            change.patches.push_back({frame.offset + 4, quint8(crc >> 8)});
            change.patches.push_back({frame.offset + 5, quint8(crc & 0xFF)});
        }
        for (int i = 0; i < header.sideInfoBytes(); ++i)
            if (side[size_t(i)] != original[i])
                change.patches.push_back({frame.offset + sideAt + i, side[size_t(i)]});
        ++change.frames;
    }
    return {};
}
