// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Failure.h"

#include "core/SongEdit.h"
#include <QByteArray>

#include <QList>
#include <optional>

#include <QString>

// One song of a music pack and the game track it replaces.
struct PackSong {
    QString track;  // the track's file name in the game's music folder
    QString file;   // where the song is inside the pack
    QString sha256; // of the song's bytes
    qint64 size = 0;
    // Applied as a replacement from the window or the command line would be:
    // matched to the game's own loudness, an MP3 of another rate or channel
    // count encoded in the track's format.
    bool matchLoudness = false;
    bool fitFormat = false;
    // How the song in the pack was cut, faded, looped and filled from the
    // one it was made of (none: as it was), so that it can be made again
    // for another version of the game. Told, not applied: the song in the
    // pack is already so.
    SongEdit edit = {};
    // Who made the song and on what terms, as the pack's maker said; each a
    // line, empty when not said.
    QString title;
    QString artist;
    QString source;
    QString licence;
    // The game's own track the song was made for, as the store kept it when
    // the pack was saved: empty for a pack that does not say (format 1).
    QString originalSha256;
    qint64 originalSize = 0;
    // How long that track plays, and how loud it is (EBU R128), where known
    // when the pack was saved: 0 and none when not.
    qint64 originalLengthMs = 0;
    std::optional<double> originalLufs = std::nullopt;
};

// What a pack holds besides its songs: its manifest, pack.json.
struct PackManifest {
    QString title;
    QString author;      // a line
    QString version;     // a line: the pack's own, as its maker numbers it
    QString description; // lines
    QList<PackSong> songs;
    // The songs of the tracks' pools, each naming its track, several a
    // track; written as they are (an edit here is applied at each pick).
    QList<PackSong> pools;
    // The pack's cover picture: a PNG or JPEG inside the pack, or none.
    QString cover;
    qint64 coverSize = 0;
};

// A pack is a zip file: pack.json and the songs it names. Packs come from
// anywhere, so the manifest is checked against bounds and names before any
// song in the pack is looked at.
namespace MusicPack {
inline const QString kManifestName = QStringLiteral("pack.json");
// The format this program writes; a newer one is refused (a newer Tessaroon wrote it).
// 2: who made the pack and its songs, the game's own track each was made
// for, and the tracks' pools. A pack of format 1 is still read.
constexpr int kVersion = 2;
constexpr qint64 kMaxManifestBytes = 1024 * 1024;
constexpr int kMaxSongs = 4096;
// More entries than songs are allowed (a read-me, pictures), within reason.
constexpr qint64 kMaxEntries = 2 * kMaxSongs;
constexpr qint64 kMaxSongBytes = qint64(2) * 1024 * 1024 * 1024;
constexpr qint64 kMaxPackBytes = qint64(64) * 1024 * 1024 * 1024;
constexpr int kMaxTitleLength = 200;
// The pack's author and version, and each song's credits.
constexpr int kMaxCreditLength = 200;
constexpr int kMaxDescriptionLength = 4000;
// A cover picture: at most this many bytes, and pixels a side.
constexpr qint64 kMaxCoverBytes = 1024 * 1024;
constexpr int kMaxCoverSide = 2048;
// A game track's length as a pack may say it: at most a day.
constexpr qint64 kMaxTrackLengthMs = qint64(24) * 3600 * 1000;

QByteArray encode(const PackManifest& manifest);
// PackUnusable, with what is wrong, for anything but a manifest of a known
// format whose names are plain and whose counts and sizes are in bounds;
// every track at most once (letter case aside).
Result decode(const QByteArray& bytes, PackManifest& manifest);

// A name inside a pack: folders and a file joined by '/', none of them empty,
// "." or "..", and nothing a system reads as a drive, a backslash or a
// control character.
bool IsPlainEntryName(const QString& name);
} // namespace MusicPack
