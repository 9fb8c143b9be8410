// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/SongEdit.h"
#include "core/store/TrackPool.h"
#include "core/store/TrackState.h"
#include "platform/Failure.h"
#include "platform/FileIdentity.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

// One replaced track of a game and the versions kept for it.
struct KeptTrack {
    QString trackName;
    // Every version the track held that Tessaroon did not write, oldest first:
    // what it held when first replaced, each version a game update (or another
    // program) put there before a later replacement or re-apply, and what a
    // restore was told to write over. A restore puts back the newest. Never
    // empty.
    QList<TrackContent> originals;
    QString lastWrittenSha256; // what Tessaroon last wrote over the track; empty once restored
    QString pendingSha256;     // what a replacement under way is writing
    // How the song last written was cut, faded, looped and filled (none: as
    // it was), for a pack to say so; known only while it is written there.
    SongEdit writtenEdit;
    QDateTime replacedAt; // UTC
    // What the system said identifies the track right after Tessaroon wrote
    // it: while it says the same, the track still holds what was written, and
    // nobody needs to read it to know.
    FileIdentity written;
    // The songs the track takes turns with (none: no pool). An entry with a
    // pool stays while the pool has songs, whatever the track holds.
    TrackPool pool;

    // Whether the track holds a replacement of Tessaroon's, as far as the
    // record goes (a restore ends that, older versions may stay).
    bool hasReplacement() const { return !lastWrittenSha256.isEmpty(); }
    // Whether the track at `path` is the very file Tessaroon wrote, unchanged.
    bool stillAsWritten(const QString& path) const;
    // The version a restore puts back.
    const TrackContent& newest() const { return originals.last(); }
    // Whether `content` is one of the kept versions.
    bool keeps(const TrackContent& content) const;
    // Whether `content` is what Tessaroon wrote, or was writing, over the track.
    bool wrote(const TrackContent& content) const;
    // Every kept file the entry names: its versions and its replacement.
    QSet<QString> keptDigests() const;
};

// What the store knows of one game folder: its replaced tracks by name.
struct GameRecord {
    QString gameFolder; // canonical
    QMap<QString, KeptTrack> tracks;
    // In an intent only: entries a change removed, as they were, so that the
    // removal is carried out only on a record that still holds them so.
    QMap<QString, KeptTrack> removed;

    // Every kept file the record names (a removed entry's too, until the
    // removal is carried out). The one rule for which kept files a record
    // holds on to: sweeping, dropping and sizes all ask it.
    QSet<QString> keptDigests() const;
};

// One entry for a track that two entries kept: one game reached under two
// spellings before spellings were told apart, or a track whose name changed
// only in letter case. The versions are both entries' (the older entry's
// first, by when each was last replaced), less those one entry kept only
// because it did not know that the other had written them; what was written
// last, and its identity, are the newer entry's. `letGo` receives the kept
// files that the two named and the merged entry does not.
KeptTrack MergedEntries(const KeptTrack& a, const KeptTrack& b, QSet<QString>& letGo);

// A track name a record may hold: one plain file name, nothing that leads
// elsewhere when joined to the music folder on any system (no separator of
// either system, no "." or "..", no drive, no control character).
bool IsPlainTrackName(const QString& name);
// A SHA-256 as the store names kept files: 64 lower-case hex digits.
bool IsDigest(const QString& text);

// The record's file format, JSON; the only place that knows its keys.
namespace RecordCodec {
// The newest format this program reads and writes. A record of a newer
// format is not read (a newer Tessaroon wrote it) and never written over.
// A record is written in the oldest format that holds it: with a pool, 3
// (a program that knows no pools must not write the record back without
// them, and let their songs be swept); else 2, which older programs read.
constexpr int kVersion = 3;
constexpr int kVersionWithoutPools = 2;
QByteArray encode(const GameRecord& record);
// The same on one line, with no line break inside: a line of a journal.
QByteArray encodeOneLine(const GameRecord& record);
// Whether encode(a) == encode(b), found without encoding either: a change
// to a record of a thousand tracks is written only when it changed it, and
// encoding that record twice to compare cost more than the rest of the
// change.
bool sameEncoding(const GameRecord& a, const GameRecord& b);
bool sameEncoding(const KeptTrack& a, const KeptTrack& b);
// RecordDamaged for anything that is not a whole record of a format this
// program knows, or that names a track or a kept file other than as above.
Result decode(const QByteArray& bytes, GameRecord& record);
} // namespace RecordCodec
