// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Hand-written: the MP3 gain tools that do this are programs, not libraries,
// and libmpg123 decodes frames but does not rewrite them. The frames and their
// side information are read as platform/MpegFrames and MpegSideInfo lay out.

#include "core/Mp3GainChange.h"

#include "platform/MpegFrames.h"
#include "platform/MpegSideInfo.h"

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

// Whether two frames of the stream follow one another anywhere from `from`
// on: the sign of more audio, not of a tag after it.
bool framesFollow(const uchar* data, qint64 from, qint64 end, const MpegFrameHeader& stream) {
    for (qint64 at = from; at + 4 <= end; ++at) {
        if (data[at] != 0xFF)
            continue;
        const std::optional<MpegFrameHeader> first = ParseMpegFrameHeader(data + at);
        if (!first || !sameStream(*first, stream))
            continue;
        const qint64 next = at + first->length;
        if (next == end)
            return true;
        if (next + 4 <= end) {
            const std::optional<MpegFrameHeader> second = ParseMpegFrameHeader(data + next);
            if (second && sameStream(*second, stream))
                return true;
        }
    }
    return false;
}

bool allZero(const uchar* data, qint64 size) {
    return std::all_of(data, data + size, [](uchar b) { return b == 0; });
}

// A frame of the audio, where it starts; a negative offset (-1 - where) for
// one that stays as it is (the Info frame).
struct Frame {
    qint64 offset;
    MpegFrameHeader header;
};

// The global gains of the frame's granules that code any values, into
// `lowest` and `highest`. A granule without any coded values is silence at
// any gain.
void noteGains(const uchar* frame, const MpegFrameHeader& header, unsigned& lowest,
               unsigned& highest) {
    const uchar* side = frame + header.sideInfoOffset();
    const MpegGranules granules = GranulesOf(header);
    for (int g = 0; g < granules.count; ++g) {
        if (ReadSideInfoBits(side, granules.start[size_t(g)], kGranuleLengthBits) == 0)
            continue;
        const unsigned gain =
            ReadSideInfoBits(side, granules.start[size_t(g)] + kGranuleGlobalGainBit, 8);
        lowest = std::min(lowest, gain);
        highest = std::max(highest, gain);
    }
}

// The patches that move the frame's gains by `steps`, its CRC with them.
void patchFrame(const uchar* data, const Frame& frame, int steps, GainChange& change) {
    const MpegFrameHeader& header = frame.header;
    const int sideAt = header.sideInfoOffset();
    const uchar* original = data + frame.offset + sideAt;
    std::array<uchar, 34> side{}; // two spare bytes for the bit window
    std::memcpy(side.data(), original, size_t(header.sideInfoBytes()));
    const MpegGranules granules = GranulesOf(header);
    for (int g = 0; g < granules.count; ++g) {
        // Silence stays as it is: its gain was not among those the steps
        // were limited by, so moving it could clip at 0 or 255, and the
        // change would no longer undo exactly.
        if (ReadSideInfoBits(side.data(), granules.start[size_t(g)], kGranuleLengthBits) == 0)
            continue;
        const int bit = granules.start[size_t(g)] + kGranuleGlobalGainBit;
        const int gain = int(ReadSideInfoBits(side.data(), bit, 8)) + steps;
        WriteSideInfoBits(side.data(), bit, 8, unsigned(gain));
    }
    // In the order of the file: the CRC comes before the side information.
    if (header.protectedByCrc) {
        const quint16 crc = MpegFrameCrc(data + frame.offset, side.data(), header.sideInfoBytes());
        change.patches.push_back({frame.offset + 4, quint8(crc >> 8)});
        change.patches.push_back({frame.offset + 5, quint8(crc & 0xFF)});
    }
    for (int i = 0; i < header.sideInfoBytes(); ++i)
        if (side[size_t(i)] != original[i])
            change.patches.push_back({frame.offset + sideAt + i, side[size_t(i)]});
    ++change.frames;
}

// Whether the frame read at `at` is one of the stream's audio.
bool isStreamFrame(const std::optional<MpegFrameHeader>& parsed,
                   const std::optional<MpegFrameHeader>& stream) {
    return parsed && parsed->layer == 3 && (!stream || sameStream(*parsed, *stream));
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
        if (!isStreamFrame(parsed, streamHeader)) {
            // What follows the last frame (zeros, a Lyrics3 or an ID3v2 tag
            // with a footer, a few bytes of junk) stays as it is; bytes that
            // are no frame with frames after them are a file this cannot
            // follow.
            if (allZero(data + at, end - at) ||
                (streamHeader && !framesFollow(data, at + 1, end, *streamHeader)))
                break;
            return {Failure::FramesUnusable, QStringLiteral("byte %1").arg(at), path};
        }
        const MpegFrameHeader& header = *parsed;
        if (!streamHeader)
            streamHeader = header;
        const int sideAt = header.sideInfoOffset();
        // (Bits are read through a three-byte window: two spare bytes.)
        if (end - at < sideAt + header.sideInfoBytes() + 2)
            break; // a last frame cut short before its gains: left as it is
        if (frames.empty() && IsMpegInfoFrame(data + at, end - at, header)) {
            frames.push_back({-1 - at, header}); // kept as it is
        } else {
            noteGains(data + at, header, lowest, highest);
            frames.push_back({at, header});
        }
        at += header.length;
    }
    if (highest >= lowest)
        steps = std::clamp(steps, -int(lowest), 255 - int(highest));
    change.steps = steps;
    if (steps == 0)
        return {};

    for (const Frame& frame : frames) {
        if (frame.offset >= 0)
            patchFrame(data, frame, steps, change);
    }
    return {};
}
