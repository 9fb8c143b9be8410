// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/SongReader.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

#ifdef TESSAROON_HAVE_FFMPEG
#include "platform/FfmpegSong.h"

// Turns a song file into interleaved 16-bit PCM that a caller pulls in pieces. Packets go from the
// container through the decoder into frames, the resampler converts these to the output format,
// and the bytes gather in `ready` until read() hands them out. open() has to succeed before read()
// gives any data, and rewind() runs the same start-up again. The output rate and channel count are
// fixed at the start, even if the song's own format changes part-way. Built without FFmpeg, the
// same methods exist and report failure.
struct SongReader::State {
    QString path;
    FfmpegSong song;
    std::unique_ptr<SwrContext, ResamplerFreer> resampler;
    std::unique_ptr<AVPacket, PacketFreer> packet{av_packet_alloc()};
    std::unique_ptr<AVFrame, FrameFreer> frame{av_frame_alloc()};
    int rate = 0;
    int channels = 0;
    QByteArray ready; // decoded and converted, not read yet
    bool ended = false;
    // What the resampler was made for. A song's frames may change format
    // part-way (two Ogg streams chained): each format gets a resampler of
    // its own, into the same output.
    AVChannelLayout inLayout{};
    AVSampleFormat inFormat = AV_SAMPLE_FMT_NONE;
    int inRate = 0;

    // FFmpeg's layout is a plain C struct that may own a heap-allocated channel map, so no
    // destructor of its own would free it.
    ~State() { av_channel_layout_uninit(&inLayout); }

    bool resampleFrom(const AVChannelLayout& from, AVSampleFormat format, int fromRate) {
        if (fromRate <= 0 || from.nb_channels < 1)
            return false;
        AVChannelLayout layout;
        av_channel_layout_default(&layout, channels);
        SwrContext* made = nullptr;
        // Only read; FFmpeg 5 asks for no const.
        if (swr_alloc_set_opts2(&made, &layout, AV_SAMPLE_FMT_S16, rate,
                                const_cast<AVChannelLayout*>(&from), format, fromRate, 0,
                                nullptr) < 0)
            return false;
        // Owned before swr_init so that a failed initialisation still frees it. This also frees
        // the previous resampler with any samples it held, so convert() empties that one first.
        resampler.reset(made);
        if (swr_init(resampler.get()) < 0)
            return false;
        av_channel_layout_uninit(&inLayout);
        if (av_channel_layout_copy(&inLayout, &from) < 0)
            return false;
        inFormat = format;
        inRate = fromRate;
        return true;
    }

    bool start() {
        song = {};
        resampler.reset();
        ready.clear();
        ended = false;
        if (!packet || !frame || !OpenFfmpegSong(path, song).ok())
            return false;
        rate = song.codec->sample_rate;
        // Mono stays mono, stereo stays stereo, and a 5.1 song with six channels is mixed down to
        // two.
        channels = std::min(song.codec->ch_layout.nb_channels, 2);
        return channels > 0 &&
               resampleFrom(song.codec->ch_layout, song.codec->sample_fmt, song.codec->sample_rate);
    }

    // Converts `decoded` (or what the converter still holds, for none) onto
    // `ready`, through a resampler made for its format.
    bool convert(const AVFrame* decoded) {
        if (decoded && (decoded->sample_rate != inRate || decoded->format != inFormat ||
                        av_channel_layout_compare(&decoded->ch_layout, &inLayout) != 0)) {
            // The old resampler may still hold delayed samples; they are written out first, or the
            // end of the earlier stream would be lost at the join.
            if (!convertWithCurrent(nullptr) ||
                !resampleFrom(decoded->ch_layout, AVSampleFormat(decoded->format),
                              decoded->sample_rate))
                return false;
        }
        return convertWithCurrent(decoded);
    }

    bool convertWithCurrent(const AVFrame* decoded) {
        const int inFrames = decoded ? decoded->nb_samples : 0;
        // An upper bound that counts the samples held back from earlier calls, so the buffer is
        // big enough before the conversion.
        const int room = swr_get_out_samples(resampler.get(), inFrames);
        if (room <= 0)
            return true;
        const qsizetype before = ready.size();
        ready.resize(before + qsizetype(room) * 2 * channels);
        auto* target = reinterpret_cast<uint8_t*>(ready.data() + before);
        const int got = swr_convert(
            resampler.get(), &target, room,
            decoded ? const_cast<const uint8_t**>(decoded->extended_data) : nullptr, inFrames);
        // Cut back to what was really produced: with room for 1024 stereo frames, 4096 bytes are
        // added, and if 1000 frames come out, 4000 of them stay. An error leaves `ready` as it
        // was.
        ready.resize(before + qsizetype(std::max(got, 0)) * 2 * channels);
        return got >= 0;
    }

    // Everything the decoder has ready, converted.
    bool drain() {
        for (;;) {
            const int received = avcodec_receive_frame(song.codec.get(), frame.get());
            // Neither is a failure: the decoder wants another packet, or it has given its last
            // frame.
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return true;
            if (received < 0)
                return false;
            const bool converted = convert(frame.get());
            av_frame_unref(frame.get());
            if (!converted)
                return false;
        }
    }

    // Decodes packets until something is ready or the song ends.
    bool fill() {
        while (ready.isEmpty() && !ended) {
            const int read = av_read_frame(song.format.get(), packet.get());
            if (read == AVERROR_EOF) {
                // A null packet tells the decoder that no more input comes, so it releases the
                // frames it held back. They must pass through the resampler before
                // convert(nullptr) empties that in turn.
                avcodec_send_packet(song.codec.get(), nullptr);
                ended = true;
                if (!drain() || !convert(nullptr))
                    return false;
                break;
            }
            if (read < 0)
                return false;
            // Packets of other streams, such as cover art, must not reach the audio decoder.
            if (packet->stream_index != song.stream) {
                av_packet_unref(packet.get());
                continue;
            }
            int sent = avcodec_send_packet(song.codec.get(), packet.get());
            // The decoder has not taken the packet because its output is waiting to be collected.
            // Draining makes room, and the same packet is sent again, so it is released only after
            // that.
            if (sent == AVERROR(EAGAIN)) {
                if (!drain())
                    return false;
                sent = avcodec_send_packet(song.codec.get(), packet.get());
            }
            av_packet_unref(packet.get());
            if (sent < 0 || !drain())
                return false;
        }
        return true;
    }
};

SongReader::SongReader() : m_state(std::make_unique<State>()) {}
SongReader::~SongReader() = default;

bool SongReader::open(const QString& path) {
    m_state->path = path;
    return m_state->start();
}

int SongReader::sampleRate() const {
    return m_state->rate;
}

int SongReader::channels() const {
    return m_state->channels;
}

qint64 SongReader::read(char* out, qint64 size) {
    State& state = *m_state;
    if (!state.resampler || state.channels <= 0)
        return -1;
    const qint64 frameBytes = bytesPerFrame();
    // Rounded down to whole frames so that channels stay aligned between calls: with 4-byte
    // frames, a request for 4099 bytes becomes 4096.
    const qint64 wanted = size / frameBytes * frameBytes;
    if (wanted <= 0)
        return 0;
    if (!state.fill())
        return -1;
    // May be less than was asked for, as fill() stops once anything is ready. Since it leaves
    // `ready` empty only at the end of the song, 0 here means the end; what is not taken now stays
    // for the next call.
    const qint64 given = std::min<qint64>(wanted, state.ready.size());
    std::memcpy(out, state.ready.constData(), size_t(given));
    state.ready.remove(0, given);
    return given;
}

bool SongReader::rewind() {
    // Opens the file again by its path instead of seeking, so it can fail if the file has gone
    // since.
    return m_state->start();
}

#else

// Built without FFmpeg's libraries: MP3s are played by Mp3Decoder alone.
struct SongReader::State {};

SongReader::SongReader() : m_state(std::make_unique<State>()) {}
SongReader::~SongReader() = default;
bool SongReader::open(const QString&) {
    return false;
}
int SongReader::sampleRate() const {
    return 0;
}
int SongReader::channels() const {
    return 0;
}
qint64 SongReader::read(char*, qint64) {
    // The same answer as for a song that was not opened, so a caller handles both builds alike.
    return -1;
}
bool SongReader::rewind() {
    return false;
}

#endif
