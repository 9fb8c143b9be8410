// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/SongFitNotes.h"

#include "platform/SongDecoder.h"
#include "session/Texts.h"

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
        return Texts::kNotASong;
    return Texts::songDescription(
        {format.durationMs, format.codec.toUpper(), format.bitrateKbps, {}, {}});
}
