// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/FfmpegSong.h"

#include <QFile>
#include <QFileInfo>

#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <mutex>

QString FfmpegWords(int error) {
    char words[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, words, sizeof words);
    return QString::fromUtf8(words);
}

namespace {
// How much of a file FFmpeg reads, and for how long, to learn its format:
// enough for any song's headers and first frames.
constexpr int64_t kProbeBytes = 4 * 1024 * 1024;
constexpr int64_t kAnalyzeMicroseconds = 10 * 1000 * 1000;
constexpr qint64 kOpenNanoseconds = 10LL * 1000 * 1000 * 1000;
// How much opening may read in all: the headers with a tag's pictures, then
// the first frames. Without it a large file of zeros named .mp3 is read whole
// by FFmpeg's MP3 parser, which gathers it in memory waiting for a frame.
constexpr qint64 kHeaderBytes = 64 * 1024 * 1024;
constexpr qint64 kFirstFramesBytes = 4 * kProbeBytes;
// What a song's header may claim.
constexpr int kLowestRate = 8000;
constexpr int kHighestRate = 192000;
constexpr int kMostChannels = 8;

qint64 steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int interrupted(void* opaque) {
    const auto* song = static_cast<const FfmpegSong*>(opaque);
    if (song->openDeadlineNs != 0 && steadyNow() > song->openDeadlineNs)
        return 1;
    if (song->openBudgetBytes != 0 && song->opening && song->opening->pb &&
        song->opening->pb->bytes_read > song->openBudgetBytes)
        return 1;
    if (!song->keepGoing || !*song->keepGoing || !song->format || !song->format->pb)
        return 0;
    return (*song->keepGoing)(avio_tell(song->format->pb), song->size) ? 0 : 1;
}

bool plausible(int rate, int channels) {
    return rate >= kLowestRate && rate <= kHighestRate && channels >= 1 &&
           channels <= kMostChannels;
}

} // namespace

Result OpenFfmpegSong(const QString& path, FfmpegSong& song,
                      const FfmpegSong::Progress* keepGoing) {
    // FFmpeg's own messages would reach the user's terminal in English; what
    // went wrong comes back in the result instead.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return {Failure::SourceUnreadable, file.errorString(), path};
    song.size = file.size();
    file.close();
    song.keepGoing = keepGoing;
    AVFormatContext* format = avformat_alloc_context();
    if (!format)
        return {Failure::SourceUnreadable, QStringLiteral("out of memory"), path};
    format->interrupt_callback = {interrupted, &song};
    format->probesize = kProbeBytes;
    format->max_analyze_duration = kAnalyzeMicroseconds;
    song.openDeadlineNs = steadyNow() + kOpenNanoseconds;
    song.openBudgetBytes = kHeaderBytes;
    song.opening = format;
    // Whatever way this ends, decoding later has no bounds of opening's.
    const auto opened = qScopeGuard([&song] {
        song.openDeadlineNs = 0;
        song.openBudgetBytes = 0;
        song.opening = nullptr;
    });
    // FFmpeg takes UTF-8 names on every system (it widens them on Windows).
    if (const int opened =
            avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr);
        opened < 0) {
        // avformat_open_input frees the context when it fails. The file
        // could be read: FFmpeg knows no format in it, which its own words
        // ("Invalid argument" for an empty file) say less plainly.
        return {Failure::NotMp3,
                opened == AVERROR(EINVAL) || opened == AVERROR_INVALIDDATA
                    ? QStringLiteral("no audio format known in it")
                    : FfmpegWords(opened),
                path};
    }
    song.format.reset(format);
    // What the header claims, before FFmpeg reads on and allocates for it.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* stream = format->streams[i]->codecpar;
        // Unknown (0) until probed is no claim; anything said must fit.
        const int rate = stream->sample_rate;
        const int channels = stream->ch_layout.nb_channels;
        if (stream->codec_type == AVMEDIA_TYPE_AUDIO &&
            (rate < 0 || channels < 0 || (rate != 0 && !plausible(rate, std::max(channels, 1))) ||
             channels > kMostChannels))
            return {Failure::NotMp3,
                    QStringLiteral("%1 Hz, %2 channels: no song's")
                        .arg(stream->sample_rate)
                        .arg(stream->ch_layout.nb_channels),
                    path};
    }
    if (format->pb)
        song.openBudgetBytes = format->pb->bytes_read + kFirstFramesBytes;
    if (const int found = avformat_find_stream_info(format, nullptr); found < 0)
        return {Failure::NotMp3,
                found == AVERROR_EXIT && !song.keepGoing ? QStringLiteral("no song found in time")
                                                         : FfmpegWords(found),
                path};
    const AVCodec* decoder = nullptr;
    song.stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (song.stream < 0 || !decoder)
        return {Failure::NotMp3, QStringLiteral("no audio stream FFmpeg can decode"), path};
    song.codec.reset(avcodec_alloc_context3(decoder));
    if (!song.codec)
        return {Failure::SourceUnreadable, QStringLiteral("out of memory"), path};
    if (const int copied =
            avcodec_parameters_to_context(song.codec.get(), format->streams[song.stream]->codecpar);
        copied < 0)
        return {Failure::NotMp3, FfmpegWords(copied), path};
    if (const int opened = avcodec_open2(song.codec.get(), decoder, nullptr); opened < 0)
        return {Failure::NotMp3, FfmpegWords(opened), path};
    if (!plausible(song.codec->sample_rate, song.codec->ch_layout.nb_channels))
        return {Failure::NotMp3,
                QStringLiteral("%1 Hz, %2 channels: no song's")
                    .arg(song.codec->sample_rate)
                    .arg(song.codec->ch_layout.nb_channels),
                path};
    return {};
}
