// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/SongReader.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

#ifdef TESSAROON_HAVE_FFMPEG
#include "platform/FfmpegSong.h"

// Decodes on demand: read() has fill() pull packets from the file, drain() collect the decoder's
// frames and convert() append them to `ready` as 16-bit samples, then copies out of `ready`.
// fill() decodes only while `ready` is empty, so what one read leaves over serves the next. open()
// and rewind() both go through start(), which has to succeed before anything can be read. Without
// FFmpeg, a second set of the same methods opens and reads nothing.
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

    // Leftovers go first, so a rewind in mid-song plays no old samples, and a song that cannot be
    // opened leaves no resampler, which read() answers with -1.
    bool start() {
        song = {};
        resampler.reset();
        ready.clear();
        ended = false;
        if (!packet || !frame || !OpenFfmpegSong(path, song).ok())
            return false;
        rate = song.codec->sample_rate;
        // Mono stays one channel, while six become two. The rate is the same on both sides, so the
        // converter changes only the sample format and the channel layout.
        channels = std::min(song.codec->ch_layout.nb_channels, 2);
        AVChannelLayout layout;
        av_channel_layout_default(&layout, channels);
        SwrContext* made = nullptr;
        if (swr_alloc_set_opts2(&made, &layout, AV_SAMPLE_FMT_S16, rate, &song.codec->ch_layout,
                                song.codec->sample_fmt, rate, 0, nullptr) < 0)
            return false;
        resampler.reset(made);
        return swr_init(resampler.get()) >= 0;
    }

    // Converts `decoded` (or what the converter still holds, for none) onto
    // `ready`.
    bool convert(const AVFrame* decoded) {
        const int inFrames = decoded ? decoded->nb_samples : 0;
        // An upper bound that includes samples the converter still holds. With a bound of 1000
        // stereo frames, `ready` grows by 1000 * 2 * 2 = 4000 bytes.
        const int room = swr_get_out_samples(resampler.get(), inFrames);
        if (room <= 0)
            return true;
        const qsizetype before = ready.size();
        ready.resize(before + qsizetype(room) * 2 * channels);
        auto* target = reinterpret_cast<uint8_t*>(ready.data() + before);
        const int got = swr_convert(
            resampler.get(), &target, room,
            decoded ? const_cast<const uint8_t**>(decoded->extended_data) : nullptr, inFrames);
        // Cuts the unused room off again, all of it after an error; otherwise uninitialised bytes
        // would be played as sound.
        ready.resize(before + qsizetype(std::max(got, 0)) * 2 * channels);
        return got >= 0;
    }

    // Everything the decoder has ready, converted.
    bool drain() {
        for (;;) {
            const int received = avcodec_receive_frame(song.codec.get(), frame.get());
            // EAGAIN means the decoder wants another packet, EOF that it has been flushed; neither
            // is a failure.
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
                // The null packet makes the decoder release the frames it was holding back. They
                // are drained before the converter is emptied, so the song's last samples come out
                // in order.
                avcodec_send_packet(song.codec.get(), nullptr);
                ended = true;
                if (!drain() || !convert(nullptr))
                    return false;
                break;
            }
            if (read < 0)
                return false;
            if (packet->stream_index != song.stream) {
                av_packet_unref(packet.get());
                continue;
            }
            int sent = avcodec_send_packet(song.codec.get(), packet.get());
            // The decoder takes no packet until its waiting frames are collected. This one was not
            // consumed, so it is sent again after draining.
            if (sent == AVERROR(EAGAIN)) {
                if (!drain())
                    return false;
                sent = avcodec_send_packet(song.codec.get(), packet.get());
            }
            // Released before the result is checked, so a failure does not keep the packet's data
            // either.
            av_packet_unref(packet.get());
            if (sent < 0 || !drain())
                return false;
        }
        return true;
    }
};

SongReader::SongReader() : m_state(std::make_unique<State>()) {}
// Defined here because unique_ptr needs the complete State to delete it.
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
    // Rounds down to whole sample frames: in stereo, 4099 bytes become 4096, and 3 become 0.
    const qint64 wanted = size / frameBytes * frameBytes;
    if (wanted <= 0)
        return 0;
    if (!state.fill())
        return -1;
    // May be less than was asked for, as fill() stops at the first samples it gets. It is 0 only
    // once the song has ended and `ready` is empty.
    const qint64 given = std::min<qint64>(wanted, state.ready.size());
    std::memcpy(out, state.ready.constData(), size_t(given));
    state.ready.remove(0, given);
    return given;
}

bool SongReader::rewind() {
    // Opens the file again by its stored path instead of seeking, so the decoder and converter
    // start fresh.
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
    return -1;
}
bool SongReader::rewind() {
    return false;
}

#endif
