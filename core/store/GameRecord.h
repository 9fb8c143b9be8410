// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/store/TrackState.h"
#include "platform/Failure.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

// One replaced track of a game and the originals kept for it.
struct KeptTrack {
    QString trackName;
    // Every version of the game's own track that was there when Tessaroon
    // replaced it, oldest first: the first one, and each newer one a game
    // update put there before a later replacement. Never empty.
    QList<TrackContent> originals;
    QString lastWrittenSha256; // what Tessaroon last wrote over the track
    QString pendingSha256;     // what a replacement under way is writing
    QDateTime replacedAt;      // UTC
    // The size and modification time the track had once Tessaroon last wrote
    // it: while it still has them, it still holds what was written, and
    // nobody needs to read it to know.
    qint64 writtenSize = -1;
    qint64 writtenModifiedMs = 0;

    // Whether the track at `path` looks untouched since Tessaroon wrote it.
    bool stillAsWritten(const QString& path) const;
    // The game's version a restore puts back.
    const TrackContent& newest() const { return originals.last(); }
    // Whether `content` is one of the kept originals.
    bool keeps(const TrackContent& content) const;
    // Whether `content` is what Tessaroon wrote, or was writing, over the track.
    bool wrote(const TrackContent& content) const;
};

// What the store knows of one game folder: its replaced tracks by name.
struct GameRecord {
    QString gameFolder; // canonical
    QMap<QString, KeptTrack> tracks;
};

// The record's file format, JSON; the only place that knows its keys.
namespace RecordCodec {
QByteArray encode(const GameRecord& record);
// RecordDamaged for anything that is not a whole record.
Result decode(const QByteArray& bytes, GameRecord& record);
} // namespace RecordCodec
