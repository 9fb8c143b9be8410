// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/SongFitNotes.h"

#include "platform/SongDecoder.h"
#include "session/Texts.h"

#include <QStringList>

SongFitNote NoteSongFit(const SongFit& song, const std::optional<Mp3Target>& track) {
    if (song.song.sampleRate <= 0)
        return {}; // not read (yet), or no music: the row's description says so
    // Without a chosen track the note describes a default Mp3Target.
    if (!song.isMp3)
        return {Texts::willConvert(track.value_or(Mp3Target{})), false};
    // Only sample rate and channel count decide: a 44100 Hz MP3 against a 48000 Hz track gets the
    // mismatch note, while a different bitrate alone doesn't.
    if (!track ||
        (song.mp3.sampleRate == track->sampleRate && song.mp3.channels == track->channels))
        return {};
    return {Texts::formatMismatch(song.song, *track), true};
}

QString DescribeOtherSong(const QString& path) {
    SongFormat format;
    if (!SongDecoder::probe(path, format).ok())
        return QStringLiteral("不是有效的MP3音乐");
    // Rounds to the nearest second: 61499 ms shows as 1:01, 61500 ms as 1:02.
    const qint64 seconds = (format.durationMs + 500) / 1000;
    QStringList lines{
        QStringLiteral("时长：%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')),
        QStringLiteral("格式：%1").arg(format.codec.toUpper())};
    // A bitrate of zero leaves the line out.
    if (format.bitrateKbps > 0)
        lines << QStringLiteral("比特率：%1 kbps").arg(format.bitrateKbps);
    return lines.join(u'\n');
}
