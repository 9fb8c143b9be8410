// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/store/TrackState.h"
#include "platform/Failure.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>

// One replaced track of a game and the original kept for it.
struct KeptTrack {
    QString trackName;
    TrackContent original;     // how the track was before Tessaroon replaced it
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
