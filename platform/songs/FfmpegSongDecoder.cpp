// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The songs module: songs of every format FFmpeg's libraries read, for the
// program, which loads this module the first time it reads one (see
// platform/SongDecoder.cpp).

#include "platform/FfmpegSong.h"
#include "platform/songs/SongModule.h"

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

// One song decoded into floats of the asked rate and channels, as its
// frames come.
class SongDecoding {
public:
    SongDecoding(const QString& path, int sampleRate, int channels,
                 const SongDecoder::SampleSink& take)
        : m_path(path), m_sampleRate(sampleRate), m_channels(channels), m_take(take) {
        av_channel_layout_default(&m_outLayout, channels);
    }
    ~SongDecoding() { av_channel_layout_uninit(&m_inLayout); }
    SongDecoding(const SongDecoding&) = delete;
    SongDecoding& operator=(const SongDecoding&) = delete;

    Result run(const SongDecoder::Progress& keepGoing) {
        if (Result opened = OpenFfmpegSong(m_path, m_song, &keepGoing); !opened.ok())
            return opened;
        if (Result made = resampleFrom(m_song.codec->ch_layout, m_song.codec->sample_fmt,
                                       m_song.codec->sample_rate);
            !made.ok())
            return made;
        if (!m_packet || !m_frame)
            return {Failure::SourceUnreadable, QStringLiteral("out of memory"), m_path};
        for (;;) {
            if (keepGoing && !keepGoing(avio_tell(m_song.format->pb), m_song.size))
                return cancelled();
            const int read = av_read_frame(m_song.format.get(), m_packet.get());
            if (read == AVERROR_EOF)
                break;
            if (read == AVERROR_EXIT)
                return cancelled();
            if (read < 0)
                return {read == AVERROR(EIO) ? Failure::SourceUnreadable : unreadable(),
                        FfmpegWords(read), m_path};
            if (Result sent = sendPacket(); !sent.ok())
                return sent;
        }
        avcodec_send_packet(m_song.codec.get(), nullptr);
        if (Result drained = drain(); !drained.ok())
            return drained;
        if (!deliver(nullptr))
            return m_stopped ? cancelled()
                             : Result{Failure::NotMp3, QStringLiteral("cannot resample"), m_path};
        if (keepGoing && !keepGoing(m_song.size, m_song.size))
            return cancelled();
        return {};
    }

private:
    Result cancelled() const { return {Failure::Cancelled, {}, m_path}; }
    // Bytes that do not decode after some that did are damage; before any
    // did, the file is no song this reads.
    Failure unreadable() const { return m_anyDecoded ? Failure::SongDamaged : Failure::NotMp3; }

    // The resampler is made for the format of the frames it takes. A song's
    // frames may change format part-way (two Ogg streams chained, stereo
    // then mono, are one legal file): a new resampler then takes over, once
    // the old one has handed on what it held. One made for another layout
    // than its frames' reads past their planes.
    Result resampleFrom(const AVChannelLayout& layout, AVSampleFormat format, int rate) {
        if (rate <= 0 || layout.nb_channels < 1)
            return {Failure::NotMp3, QStringLiteral("a frame without samples' format"), m_path};
        SwrContext* made = nullptr;
        if (const int set = swr_alloc_set_opts2(
                &made, &m_outLayout, AV_SAMPLE_FMT_FLT, m_sampleRate,
                // Only read; FFmpeg 5 asks for no const.
                const_cast<AVChannelLayout*>(&layout), format, rate, 0, nullptr);
            set < 0)
            return {Failure::NotMp3, FfmpegWords(set), m_path};
        m_resampler.reset(made);
        // A game plays a mono track on both speakers at full level: a mono
        // song goes to both channels whole, and a stereo song becomes mono
        // as the average of its channels, so that either sounds as loud as
        // before. (FFmpeg's own mixing is 3 dB down each way, as for a
        // centre speaker.)
        if (layout.nb_channels == 1 && m_channels == 2) {
            const double both[] = {1.0, 1.0};
            swr_set_matrix(m_resampler.get(), both, 1);
        } else if (layout.nb_channels == 2 && m_channels == 1) {
            const double average[] = {0.5, 0.5};
            swr_set_matrix(m_resampler.get(), average, 2);
        }
        if (const int ready = swr_init(m_resampler.get()); ready < 0)
            return {Failure::NotMp3, FfmpegWords(ready), m_path};
        av_channel_layout_uninit(&m_inLayout);
        if (av_channel_layout_copy(&m_inLayout, &layout) < 0)
            return {Failure::SourceUnreadable, QStringLiteral("out of memory"), m_path};
        m_inFormat = format;
        m_inRate = rate;
        return {};
    }

    // Hands what the resampler gives for `decoded` (or what it still holds,
    // for none) to the sink.
    bool convert(const AVFrame* decoded) {
        const int inFrames = decoded ? decoded->nb_samples : 0;
        const int room = swr_get_out_samples(m_resampler.get(), inFrames);
        if (room <= 0)
            return true;
        m_out.resize(size_t(room) * size_t(m_channels));
        auto* target = reinterpret_cast<uint8_t*>(m_out.data());
        const int got = swr_convert(
            m_resampler.get(), &target, room,
            decoded ? const_cast<const uint8_t**>(decoded->extended_data) : nullptr, inFrames);
        if (got < 0)
            return false;
        if (got > 0 && !m_take(m_out.data(), got)) {
            m_stopped = true;
            return false;
        }
        return true;
    }

    bool deliver(const AVFrame* decoded) {
        m_anyDecoded = m_anyDecoded || decoded != nullptr;
        if (decoded && (decoded->sample_rate != m_inRate || decoded->format != m_inFormat ||
                        av_channel_layout_compare(&decoded->ch_layout, &m_inLayout) != 0)) {
            if (!convert(nullptr))
                return false;
            m_changeRefused = resampleFrom(decoded->ch_layout, AVSampleFormat(decoded->format),
                                           decoded->sample_rate);
            if (!m_changeRefused.ok())
                return false;
        }
        return convert(decoded);
    }

    // Everything the decoder has ready, handed on.
    Result drain() {
        for (;;) {
            const int received = avcodec_receive_frame(m_song.codec.get(), m_frame.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return {};
            if (received < 0)
                return {unreadable(), FfmpegWords(received), m_path};
            const bool delivered = deliver(m_frame.get());
            av_frame_unref(m_frame.get());
            if (delivered)
                continue;
            if (m_stopped)
                return cancelled();
            if (!m_changeRefused.ok())
                return m_changeRefused;
            return {Failure::NotMp3, QStringLiteral("cannot resample"), m_path};
        }
    }

    // The packet just read, to the decoder if it is the song's, and what
    // that gives handed on.
    Result sendPacket() {
        if (m_packet->stream_index != m_song.stream) {
            av_packet_unref(m_packet.get());
            return {};
        }
        int sent = avcodec_send_packet(m_song.codec.get(), m_packet.get());
        if (sent == AVERROR(EAGAIN)) {
            // The decoder is full: what it holds goes first.
            if (Result drained = drain(); !drained.ok())
                return drained;
            sent = avcodec_send_packet(m_song.codec.get(), m_packet.get());
        }
        av_packet_unref(m_packet.get());
        // A damaged packet is the file's fault, not ours: the song is refused
        // as damaged rather than written with a gap or a click.
        if (sent < 0)
            return {unreadable(), FfmpegWords(sent), m_path};
        return drain();
    }

    const QString& m_path;
    const int m_sampleRate;
    const int m_channels;
    const SongDecoder::SampleSink& m_take;
    FfmpegSong m_song;
    AVChannelLayout m_outLayout{};
    std::unique_ptr<SwrContext, ResamplerFreer> m_resampler;
    AVChannelLayout m_inLayout{};
    AVSampleFormat m_inFormat = AV_SAMPLE_FMT_NONE;
    int m_inRate = 0;
    const std::unique_ptr<AVPacket, PacketFreer> m_packet{av_packet_alloc()};
    const std::unique_ptr<AVFrame, FrameFreer> m_frame{av_frame_alloc()};
    std::vector<float> m_out;
    bool m_stopped = false;
    bool m_anyDecoded = false;
    Result m_changeRefused;
};

Result decode(const QString& path, int sampleRate, int channels,
              const SongDecoder::SampleSink& take, const SongDecoder::Progress& keepGoing) {
    if (sampleRate <= 0 || channels < 1 || channels > 2)
        return {Failure::WriteFailed, QStringLiteral("no such output format"), path};
    SongDecoding decoding(path, sampleRate, channels, take);
    return decoding.run(keepGoing);
}

const SongModuleFunctions kFunctions{probe, decode};

} // namespace

extern "C" Q_DECL_EXPORT const SongModuleFunctions* tessaroon_song_module() {
    return &kFunctions;
}
