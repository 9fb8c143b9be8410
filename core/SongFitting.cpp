// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/SongFitting.h"

#include "core/SongEdit.h"
#include "platform/BoundedQueue.h"

#include "platform/MpegFrames.h"

#include <QFile>
#include <QFileDevice>

#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace {
// Frames looked at for a bit rate that changes: a variable-rate file without
// a header shows it within the first second or so.
constexpr int kFramesLooked = 64;
// Ample for the frames looked at: outside free format a Layer III frame is at most 1441 bytes, so
// a header frame and 64 more take under 94 kB.
constexpr qint64 kBytesRead = 512 * 1024;
} // namespace

Result ReadMp3Format(const QString& path, Mp3Format& format) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {Failure::SourceUnreadable, file.errorString(), path};
    const std::optional<MpegStreamStart> start = FindMpegStream(file);
    if (!start || start->layer != 3)
        return {Failure::NotMp3, QStringLiteral("no MPEG audio Layer III frames"), path};
    if (!file.seek(start->offset))
        return {Failure::SourceUnreadable, file.errorString(), path};
    const QByteArray bytes = file.read(kBytesRead);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qint64 size = bytes.size();
    const std::optional<MpegFrameHeader> first =
        size >= 4 ? ParseMpegFrameHeader(data) : std::nullopt;
    if (!first)
        return {Failure::NotMp3, QStringLiteral("no frame where the stream starts"), path};
    format = {first->sampleRate, first->mono ? 1 : 2, first->bitrateKbps, false};
    qint64 at = 0;
    if (IsMpegInfoFrame(data, size, *first)) {
        // "Xing" marks a variable rate, "Info" a constant one, VBRI variable.
        const qint64 tag = first->sideInfoOffset() + first->sideInfoBytes();
        // A tag other than "Info", or one past the bytes read, counts as variable.
        format.variable = !(tag + 4 <= size && std::memcmp(data + tag, "Info", 4) == 0);
        // The header frame holds no music, so its own bit rate must stay out of the average.
        at = first->length;
    }
    qint64 bits = 0;
    int frames = 0;
    for (; frames < kFramesLooked && at + 4 <= size; ++frames) {
        const std::optional<MpegFrameHeader> header = ParseMpegFrameHeader(data + at);
        // A length of zero would never move on. Bytes that are no frame end the look with what was
        // gathered so far.
        if (!header || header->length <= 0)
            break;
        // format.bitrateKbps still holds the first music frame's rate here; the average replaces
        // it only after the loop.
        if (frames > 0 && header->bitrateKbps != format.bitrateKbps && !format.variable)
            format.variable = true;
        if (frames == 0)
            format.bitrateKbps = header->bitrateKbps;
        bits += header->bitrateKbps;
        at += header->length;
    }
    // Frames of 128, 192 and 160 kbps give 480 / 3 = 160; a fraction is dropped. A constant file
    // keeps its first frame's rate.
    if (format.variable && frames > 0)
        format.bitrateKbps = int(bits / frames);
    return {};
}

QString SongWildcards() {
    // Other formats have to be decoded and encoded again, so they are offered only when both
    // halves are there.
    if (!SongDecoder::available() || !Mp3Encoder::available())
        return QStringLiteral("*.mp3");
    return QStringLiteral("*.mp3;*.flac;*.ogg;*.oga;*.opus;*.wav;*.aif;*.aiff;*.m4a;*.aac");
}

Mp3Target TargetOf(const Mp3Format& track) {
    return {track.sampleRate, track.channels, track.variable ? 0 : track.bitrateKbps};
}

Result CheckSongFit(const QString& song, const Mp3Target& target, SongFit& fit) {
    fit = {};
    Mp3Format mp3;
    const Result readAsMp3 = ReadMp3Format(song, mp3);
    if (readAsMp3.ok()) {
        fit.isMp3 = true;
        fit.mp3 = mp3;
        fit.song = {QStringLiteral("mp3"), mp3.sampleRate, mp3.channels, mp3.bitrateKbps, 0};
        // The bit rate is left out: a 320 kbps song matches a 128 kbps track of the same sample
        // rate and channels.
        fit.matches = mp3.sampleRate == target.sampleRate && mp3.channels == target.channels;
        return {};
    }
    // Only NotMp3 leads on to the decoder's probe; a file that cannot be read fails here with its
    // own reason.
    if (readAsMp3.failure != Failure::NotMp3)
        return readAsMp3;
    return SongDecoder::probe(song, fit.song);
}

namespace {
// What the decoding thread hands the encoding one.
struct DecodedBlock {
    std::vector<float> samples;
    int frames = 0;
    bool lead = false; // what leads into the loop's start (Mp3Encoder::lead)
};

// Encodes what comes through `queue` until it is closed (`frames`: how many
// of the song's were), or until the encoder fails, which turns the decoder
// away.
Result encodeAll(BoundedQueue<DecodedBlock>& queue, Mp3Encoder& encoder, qint64& frames) {
    while (std::optional<DecodedBlock> block = queue.pop()) {
        const Result written = block->lead ? encoder.lead(block->samples.data(), block->frames)
                                           : encoder.add(block->samples.data(), block->frames);
        if (!written.ok()) {
            queue.abandon();
            return written;
        }
        if (!block->lead)
            frames += block->frames;
    }
    return {};
}
} // namespace

Result ConvertSong(const QString& song, const Mp3Target& target, double gain, QFileDevice& out,
                   const SongDecoder::Progress& keepGoing, const SongEdit& edit) {
    Mp3Encoder encoder;
    // A loop is played from its end into its start, by any player.
    if (Result started = encoder.start(target, out, edit.loop.has_value()); !started.ok())
        return started;
    // Decoding (and resampling) on a thread of its own while this one
    // encodes: LAME takes most of the time, the decoder the rest, and two
    // cores finish sooner than one. The queue between them is short, so a
    // song of any length takes little memory.
    BoundedQueue<DecodedBlock> queue(16);
    Result decoded;
    std::thread decoder([&] {
        const size_t channels = size_t(target.channels);
        bool leading = false;
        const SongEditor::Sink push = [&](const float* samples, int frames) {
            DecodedBlock block;
            block.samples.assign(samples, samples + size_t(frames) * channels);
            block.frames = frames;
            block.lead = std::exchange(leading, false);
            if (gain != 1.0) {
                for (float& sample : block.samples)
                    sample = float(sample * gain);
            }
            // Turned away once the encoder stopped.
            return queue.push(std::move(block));
        };
        SongEditor editor(edit, target.sampleRate, target.channels);
        if (edit.loop) {
            editor.leadInto(target.sampleRate / 100, [&](const float* samples, int frames) {
                leading = true;
                return push(samples, frames);
            });
        }
        decoded = SongDecoder::decode(
            song, target.sampleRate, target.channels,
            [&](const float* samples, int frames) {
                if (edit.isNone())
                    return push(samples, frames);
                // Nothing after the trim's end is decoded.
                return editor.add(samples, frames, push) && !editor.ended();
            },
            keepGoing);
        if (editor.tooLongToRepeat())
            decoded = {Failure::RepeatTooLong,
                       QStringLiteral("more than %1 s").arg(SongEdit::kLongestRepeated), song};
        else if (decoded.failure == Failure::Cancelled && editor.ended())
            decoded = {};
        if (decoded.ok() && !edit.isNone())
            editor.finish(push);
        queue.close();
    });
    qint64 frames = 0;
    const Result written = encodeAll(queue, encoder, frames);
    decoder.join();
    if (!written.ok())
        return written;
    if (!decoded.ok())
        return decoded;
    // A song with nothing to hear (an empty WAV, an AIFF without sound data,
    // chapters only) would become a track of silence said to be replaced.
    if (frames < target.sampleRate)
        return {Failure::NoSound, QStringLiteral("%1 sample frames").arg(frames), song};
    return encoder.finish();
}
