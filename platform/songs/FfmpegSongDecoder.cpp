// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The songs module: songs of every format FFmpeg's libraries read, for the
// program, which loads this module the first time it reads one (see
// platform/SongDecoder.cpp).

#include "platform/FfmpegSong.h"
#include "platform/songs/SongModule.h"

#include <QScopeGuard>

#include <memory>
#include <vector>

namespace {

Result probe(const QString& path, SongFormat& format) {
    FfmpegSong song;
    if (Result opened = OpenFfmpegSong(path, song); !opened.ok())
        return opened;
    const AVStream* stream = song.format->streams[song.stream];
    format.codec = QString::fromLatin1(avcodec_get_name(song.codec->codec_id));
    format.sampleRate = song.codec->sample_rate;
    format.channels = song.codec->ch_layout.nb_channels;
    const int64_t bitRate =
        stream->codecpar->bit_rate > 0 ? stream->codecpar->bit_rate : song.format->bit_rate;
    format.bitrateKbps = bitRate > 0 ? int((bitRate + 500) / 1000) : 0;
    format.durationMs = song.format->duration > 0 ? song.format->duration / 1000 : 0;
    return {};
}

Result decode(const QString& path, int sampleRate, int channels,
              const SongDecoder::SampleSink& take, const SongDecoder::Progress& keepGoing) {
    if (sampleRate <= 0 || channels < 1 || channels > 2)
        return {Failure::WriteFailed, QStringLiteral("no such output format"), path};
    FfmpegSong song;
    if (Result opened = OpenFfmpegSong(path, song, &keepGoing); !opened.ok())
        return opened;
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, channels);
    // The resampler is made for the format of the frames it takes. A song's
    // frames may change format part-way (two Ogg streams chained, stereo
    // then mono, are one legal file): a new resampler then takes over, once
    // the old one has handed on what it held. One made for another layout
    // than its frames' reads past their planes.
    std::unique_ptr<SwrContext, ResamplerFreer> resampler;
    AVChannelLayout inLayout{};
    const auto forgetLayout = qScopeGuard([&] { av_channel_layout_uninit(&inLayout); });
    AVSampleFormat inFormat = AV_SAMPLE_FMT_NONE;
    int inRate = 0;
    const auto resampleFrom = [&](const AVChannelLayout& layout, AVSampleFormat format,
                                  int rate) -> Result {
        if (rate <= 0 || layout.nb_channels < 1)
            return {Failure::NotMp3, QStringLiteral("a frame without samples' format"), path};
        SwrContext* made = nullptr;
        if (const int set = swr_alloc_set_opts2(&made, &outLayout, AV_SAMPLE_FMT_FLT, sampleRate,
                                                // Only read; FFmpeg 5 asks for no const.
                                                const_cast<AVChannelLayout*>(&layout), format, rate,
                                                0, nullptr);
            set < 0)
            return {Failure::NotMp3, FfmpegWords(set), path};
        resampler.reset(made);
        // A game plays a mono track on both speakers at full level: a mono
        // song goes to both channels whole, and a stereo song becomes mono
        // as the average of its channels, so that either sounds as loud as
        // before. (FFmpeg's own mixing is 3 dB down each way, as for a
        // centre speaker.)
        if (layout.nb_channels == 1 && channels == 2) {
            const double both[] = {1.0, 1.0};
            swr_set_matrix(resampler.get(), both, 1);
        } else if (layout.nb_channels == 2 && channels == 1) {
            const double average[] = {0.5, 0.5};
            swr_set_matrix(resampler.get(), average, 2);
        }
        if (const int ready = swr_init(resampler.get()); ready < 0)
            return {Failure::NotMp3, FfmpegWords(ready), path};
        av_channel_layout_uninit(&inLayout);
        if (av_channel_layout_copy(&inLayout, &layout) < 0)
            return {Failure::SourceUnreadable, QStringLiteral("out of memory"), path};
        inFormat = format;
        inRate = rate;
        return {};
    };
    if (Result made =
            resampleFrom(song.codec->ch_layout, song.codec->sample_fmt, song.codec->sample_rate);
        !made.ok())
        return made;

    const std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    const std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame)
        return {Failure::SourceUnreadable, QStringLiteral("out of memory"), path};
    std::vector<float> out;
    bool stopped = false;
    // Hands what the resampler gives for `frame` (or what it still holds,
    // for none) to `take`.
    const auto convert = [&](const AVFrame* decoded) -> bool {
        const int inFrames = decoded ? decoded->nb_samples : 0;
        const int room = swr_get_out_samples(resampler.get(), inFrames);
        if (room <= 0)
            return true;
        out.resize(size_t(room) * size_t(channels));
        auto* target = reinterpret_cast<uint8_t*>(out.data());
        const int got = swr_convert(
            resampler.get(), &target, room,
            decoded ? const_cast<const uint8_t**>(decoded->extended_data) : nullptr, inFrames);
        if (got < 0)
            return false;
        if (got > 0 && !take(out.data(), got)) {
            stopped = true;
            return false;
        }
        return true;
    };
    // Bytes that do not decode after some that did are damage; before any
    // did, the file is no song this reads.
    bool anyDecoded = false;
    const auto unreadable = [&] { return anyDecoded ? Failure::SongDamaged : Failure::NotMp3; };
    Result changeRefused;
    const auto deliver = [&](const AVFrame* decoded) -> bool {
        anyDecoded = anyDecoded || decoded != nullptr;
        if (decoded && (decoded->sample_rate != inRate || decoded->format != inFormat ||
                        av_channel_layout_compare(&decoded->ch_layout, &inLayout) != 0)) {
            if (!convert(nullptr))
                return false;
            changeRefused = resampleFrom(decoded->ch_layout, AVSampleFormat(decoded->format),
                                         decoded->sample_rate);
            if (!changeRefused.ok())
                return false;
        }
        return convert(decoded);
    };
    // Everything the decoder has ready, handed on.
    const auto drain = [&]() -> Result {
        for (;;) {
            const int received = avcodec_receive_frame(song.codec.get(), frame.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return {};
            if (received < 0)
                return {unreadable(), FfmpegWords(received), path};
            const bool delivered = deliver(frame.get());
            av_frame_unref(frame.get());
            if (!delivered)
                return stopped ? Result{Failure::Cancelled, {}, path}
                       : !changeRefused.ok()
                           ? changeRefused
                           : Result{Failure::NotMp3, QStringLiteral("cannot resample"), path};
        }
    };

    for (;;) {
        if (keepGoing && !keepGoing(avio_tell(song.format->pb), song.size))
            return {Failure::Cancelled, {}, path};
        const int read = av_read_frame(song.format.get(), packet.get());
        if (read == AVERROR_EOF)
            break;
        if (read == AVERROR_EXIT)
            return {Failure::Cancelled, {}, path};
        if (read < 0)
            return {read == AVERROR(EIO) ? Failure::SourceUnreadable : unreadable(),
                    FfmpegWords(read), path};
        if (packet->stream_index != song.stream) {
            av_packet_unref(packet.get());
            continue;
        }
        int sent = avcodec_send_packet(song.codec.get(), packet.get());
        if (sent == AVERROR(EAGAIN)) {
            // The decoder is full: what it holds goes first.
            if (Result drained = drain(); !drained.ok())
                return drained;
            sent = avcodec_send_packet(song.codec.get(), packet.get());
        }
        av_packet_unref(packet.get());
        // A damaged packet is the file's fault, not ours: the song is refused
        // as damaged rather than written with a gap or a click.
        if (sent < 0)
            return {unreadable(), FfmpegWords(sent), path};
        if (Result drained = drain(); !drained.ok())
            return drained;
    }
    avcodec_send_packet(song.codec.get(), nullptr);
    if (Result drained = drain(); !drained.ok())
        return drained;
    if (!deliver(nullptr))
        return stopped ? Result{Failure::Cancelled, {}, path}
                       : Result{Failure::NotMp3, QStringLiteral("cannot resample"), path};
    if (keepGoing && !keepGoing(song.size, song.size))
        return {Failure::Cancelled, {}, path};
    return {};
}

const SongModuleFunctions kFunctions{probe, decode};

} // namespace

extern "C" Q_DECL_EXPORT const SongModuleFunctions* tessaroon_song_module() {
    return &kFunctions;
}
