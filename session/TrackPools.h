// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/store/GameRecord.h"
#include "platform/Failure.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class GameSession;
class JobProgress;
class LoudnessCache;

// What a shuffle did: the song each track got, and the tracks it could not
// change, each with why (a stop leaves the rest as Cancelled).
struct PoolShuffled {
    struct Pick {
        QString track;
        QString song; // the pool song's name
    };
    QList<Pick> picked;
    std::vector<TrackResult> failed;
    bool allChanged() const { return failed.empty(); }
};

// A different song at every start of the game: a pool of songs per track,
// kept in the store, and a shuffle that writes another of them over each
// track. The same for the window and the command line.
namespace TrackPools {

// Every track of the game that has a pool, in name order.
Result withPools(const GameSession& game, QList<KeptTrack>& tracks);
// The pool of one track; an empty one when it has none.
Result poolOf(const GameSession& game, const QString& track, TrackPool& pool);

// The digest of the pool's song a user names: its number in the pool's
// list (from 1), a file of the same bytes, or its name as the list shows it.
// Nothing when no song, or more than one by that name, is meant.
std::optional<QString> findSong(const TrackPool& pool, const QString& given);

// Whether a song that plays `songSeconds` is far from the length of a track
// that plays `trackSeconds`: under half of it, or over four times.
bool farFromTrack(double songSeconds, double trackSeconds);
// How long the song at `path` plays, as its header says; nothing when that
// cannot be read.
std::optional<double> songSeconds(const QString& path);
// How long `settings` makes a song of `wholeSeconds` play over the track:
// what a fill or a cut leaves, else its trimmed or looped length.
double writtenSeconds(double wholeSeconds, const PoolSong& settings, double trackSeconds);
// The same for the song at `path`; nothing when its length cannot be read.
std::optional<double> writtenSeconds(const QString& path, const PoolSong& settings,
                                     double trackSeconds);

// Writes another song of each pool over its track (`only` those tracks, when
// given): never the one written last, unless the pool has one song;
// `random(n)` picks among n. Each pick is noted in the pool, and the record
// written once. `stopAfterTrack` is asked between two tracks.
Result shuffle(GameSession& game, const QStringList& only, JobProgress& job,
               LoudnessCache* loudness, const std::function<quint32(quint32)>& random,
               const std::function<bool()>& stopAfterTrack, PoolShuffled& shuffled);

} // namespace TrackPools
