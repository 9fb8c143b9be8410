// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/SongEdit.h"
#include "platform/Failure.h"
#include "platform/FileIdentity.h"
#include "platform/Mp3Encoder.h"
#include "platform/SongDecoder.h"

#include <QString>

#include <functional>

class QFileDevice;

// An MP3's format as its frames say: what a game reads before it plays.
struct Mp3Format {
    int sampleRate = 0;
    int channels = 0;
    int bitrateKbps = 0;   // the constant rate, or the first frames' average
    bool variable = false; // a Xing or VBRI header, or frames of several rates
};

// Reads the format of the MP3 at `path` from its first frames (at most the
// ID3v2 tag and 512 KiB are read). NotMp3 when it holds no MPEG audio Layer III.
Result ReadMp3Format(const QString& path, Mp3Format& format);

// What the game's track asks of a song written over it: its rate, its
// channels, and its constant bit rate, or LAME's -V 2 for a track that varies.
Mp3Target TargetOf(const Mp3Format& track);

// The songs a folder offers, as a wildcard for FileService::listFiles: MP3s
// and, where this build reads them, FLAC, Ogg, Opus, WAV, AIFF and M4A.
QString SongWildcards();

// How a song stands against the format a game's track asks for.
struct SongFit {
    SongFormat song;      // what the song holds (for an MP3, from its frames)
    Mp3Format mp3;        // for an MP3, its frames' format
    bool isMp3 = false;   // MPEG audio Layer III, written byte for byte when it matches
    bool matches = false; // an MP3 of the target's rate and channels
};
Result CheckSongFit(const QString& song, const Mp3Target& target, SongFit& fit);

// A song against the game's track it is to be written over, worked out once
// for a replacement: from the question the window asks before it to the
// writing, which uses it while the song is still the same file.
struct SongForTrack {
    FileIdentity identity;    // the song's, when this was worked out
    bool mpeg = false;        // MPEG audio of any layer, written as it is unless asked
    bool convertible = false; // this build decodes songs and encodes MP3s
    bool trackKnown = false;  // the track's format was read: `target` is what it asks for
    Mp3Target target;
    Result checked; // why the song's fit could not be read, when it could not
    SongFit fit;

    // An MP3 of another rate or channel count than the track, which this
    // build could convert: the user decides before it is written as it is.
    bool mismatchedMp3() const {
        return convertible && checked.ok() && fit.isMp3 && trackKnown && !fit.matches;
    }
};

// Decodes `song` (any format the decoder reads), cuts and fades it as `edit`
// says, multiplies every sample by `gain` (linear; 1 leaves it), and encodes
// it into `out` as `target`, with LAME's Info tag. `keepGoing` gets the song's bytes read and its
// size, on the thread that decodes (not the caller's).
Result ConvertSong(const QString& song, const Mp3Target& target, double gain, QFileDevice& out,
                   const SongDecoder::Progress& keepGoing = {}, const SongEdit& edit = {});
