// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// FFmpeg's libraries as the decoders of songs use them: a song opened with its
// best audio stream and its decoder ready. For the sources of this folder only;
// built where FFmpeg is (TESSAROON_HAVE_FFMPEG).

#include "platform/Failure.h"

#include <QString>

#include <functional>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

// FFmpeg's words for one of its error codes.
QString FfmpegWords(int error);

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ResamplerFreer {
    void operator()(SwrContext* context) const { swr_free(&context); }
};

// The song opened, its best audio stream found and its decoder ready.
struct FfmpegSong {
    using Progress = std::function<bool(qint64 done, qint64 total)>;
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    std::unique_ptr<AVCodecContext, CodecCloser> codec;
    int stream = -1;
    // Asked by FFmpeg while it waits on the file: a stop is honoured there too.
    const Progress* keepGoing = nullptr;
    qint64 size = 0;
    // Until when opening and probing may take, in steady-clock nanoseconds
    // (0 once the song is open): a file that is no song is given up on then.
    qint64 openDeadlineNs = 0;
    // How many bytes opening may read in all (0 once the song is open), and
    // the context being opened, whose reads are counted against it.
    qint64 openBudgetBytes = 0;
    AVFormatContext* opening = nullptr;
};

// Opens `path`: SourceUnreadable when the file cannot be read, NotMp3 (the
// refusal every chosen file gets) with FFmpeg's words when it holds no audio
// FFmpeg decodes. FFmpeg's own log stays quiet. Opening is bounded by what a
// song can be: FFmpeg reads a few MiB past the headers at most to learn the
// format (a file of zeros named .mp3 is not read whole), gives up
// after a few seconds, and a song whose header claims a rate or a channel
// count no song has (a few bytes can claim 180 MHz, which FFmpeg would then
// allocate for) is refused before any of it is read.
Result OpenFfmpegSong(const QString& path, FfmpegSong& song,
                      const FfmpegSong::Progress* keepGoing = nullptr);
