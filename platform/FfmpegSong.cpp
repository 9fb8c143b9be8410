// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/FfmpegSong.h"

#include <QFile>
#include <QFileInfo>

#include <mutex>

QString FfmpegWords(int error) {
    char words[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, words, sizeof words);
    return QString::fromUtf8(words);
}

namespace {
int interrupted(void* opaque) {
    const auto* song = static_cast<const FfmpegSong*>(opaque);
    if (!song->keepGoing || !*song->keepGoing || !song->format || !song->format->pb)
        return 0;
    return (*song->keepGoing)(avio_tell(song->format->pb), song->size) ? 0 : 1;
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
    if (const int found = avformat_find_stream_info(format, nullptr); found < 0)
        return {Failure::NotMp3, FfmpegWords(found), path};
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
    if (song.codec->sample_rate <= 0 || song.codec->ch_layout.nb_channels <= 0)
        return {Failure::NotMp3, QStringLiteral("no sample rate or channels"), path};
    return {};
}
