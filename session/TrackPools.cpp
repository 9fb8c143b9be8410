// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/TrackPools.h"

#include "core/BackgroundJob.h"
#include "core/FileDigest.h"
#include "core/LoudnessCache.h"
#include "core/TrackOperations.h"
#include "platform/SongDecoder.h"
#include "session/GameSession.h"

#include <QFileInfo>

#include <algorithm>

namespace TrackPools {

// Reads the pools stored with a game's kept tracks and writes one song of each over its track. A
// shuffle gathers the pooled tracks, then takes them one by one inside a single transaction: pick,
// check the kept file, replace, note the pick. One track's failure is collected in the outcome and
// the next track still gets its turn, unless the failure is a cancellation. The remaining
// functions resolve what a user typed to a song's digest and work out how long a song will play
// once its edit is applied.
Result withPools(const GameSession& game, QList<KeptTrack>& tracks) {
    // Emptied before the read, so a caller sees no stale tracks when the read fails.
    tracks.clear();
    QList<KeptTrack> kept;
    if (Result read = game.keptTracks(kept); !read.ok())
        return read;
    for (const KeptTrack& track : kept)
        if (!track.pool.isEmpty())
            tracks << track;
    std::sort(tracks.begin(), tracks.end(),
              [](const KeptTrack& a, const KeptTrack& b) { return a.trackName < b.trackName; });
    return {};
}

// A track that is not found is still a success, with the pool left empty; only a failed read is an
// error.
Result poolOf(const GameSession& game, const QString& track, TrackPool& pool) {
    pool = {};
    QList<KeptTrack> kept;
    if (Result read = game.keptTracks(kept); !read.ok())
        return read;
    for (const KeptTrack& entry : kept)
        if (entry.trackName == track)
            pool = entry.pool;
    return {};
}

// The order of the attempts matters: a number within the list wins over a file or song of that
// name. With three songs, "2" gives songs[1], while "7" falls through and is tried as a file, then
// as a name.
std::optional<QString> findSong(const TrackPool& pool, const QString& given) {
    bool isNumber = false;
    const qsizetype number = given.toLongLong(&isNumber);
    if (isNumber && number >= 1 && number <= pool.songs.size())
        return pool.songs[number - 1].sha256;
    if (QFileInfo(given).isFile()) {
        QString sha256;
        // A file whose bytes are not in the pool, or that cannot be read, is not final: its name
        // may still match below.
        if (Sha256OfFile(given, sha256, {}).ok() && pool.song(sha256))
            return sha256;
    }
    std::optional<QString> named;
    for (const PoolSong& song : pool.songs) {
        // A path matches by its last part too, so "music/x.mp3" finds the song "x.mp3" even if no
        // such file exists.
        if (song.name != given && song.name != QFileInfo(given).fileName())
            continue;
        if (named)
            return std::nullopt; // two of that name: the number tells them apart
        named = song.sha256;
    }
    return named;
}

bool farFromTrack(double songSeconds, double trackSeconds) {
    // For a track of 160 seconds, 80 to 640 seconds inclusive is near enough. An unknown track
    // length (0) makes nothing far.
    return trackSeconds > 0 && (songSeconds < trackSeconds / 2 || songSeconds > trackSeconds * 4);
}

std::optional<double> songSeconds(const QString& path) {
    SongFormat format;
    if (!SongDecoder::probe(path, format).ok() || format.durationMs <= 0)
        return std::nullopt;
    return double(format.durationMs) / 1000;
}

std::optional<double> writtenSeconds(const QString& path, const PoolSong& settings,
                                     double trackSeconds) {
    const std::optional<double> whole = songSeconds(path);
    return whole ? std::optional(writtenSeconds(*whole, settings, trackSeconds)) : std::nullopt;
}

double writtenSeconds(double whole, const PoolSong& settings, double trackSeconds) {
    const SongEdit& edit = settings.edit;
    // A fill decides the length alone, before loop, trim or cut are looked at, and gives at least
    // 1 second even if the track's length is 0.
    if (edit.fill)
        return std::max(trackSeconds, 1.0);
    // A loop takes precedence over the trim. An end past the song is held to its length: a song of
    // 200 seconds trimmed from 10 to 250 gives 190, and a cut to a track of 160 then gives 160.
    double seconds = edit.loop ? edit.loop->second - edit.loop->first
                               : std::min(edit.trimEnd.value_or(whole), whole) - edit.trimStart;
    if (edit.cutToTrack && trackSeconds > 0)
        seconds = std::min(seconds, trackSeconds);
    // A trim that starts after the song's end would come out negative.
    return std::max(seconds, 0.0);
}

namespace {
// One track's turn: the pool's next song, checked against its digest (the
// store's own file is read as the input it is), written as its settings say.
Result shuffleOne(GameSession& game, const KeptTrack& track, JobProgress& job,
                  LoudnessCache& loudness, const std::function<quint32(quint32)>& random,
                  PoolShuffled& shuffled) {
    const std::optional<qsizetype> next = track.pool.nextPick(random);
    if (!next)
        return {Failure::NoPool, track.trackName, {}};
    const PoolSong& song = track.pool.songs[*next];
    const QString source = game.keptFilePath(song.sha256);
    // Checked before the replacement, so a damaged kept song never reaches the track.
    if (Result damaged = CheckKeptFile(source, {song.sha256, song.size, {}}, job.keepGoing());
        !damaged.ok())
        return damaged;
    ReplaceOptions options;
    options.matchLoudness = song.matchLoudness;
    options.loudness = &loudness;
    options.fitMismatched = song.fitFormat;
    options.edit = song.edit;
    if (Result replaced = game.replace(track.trackName, source, job, options); !replaced.ok())
        return replaced;
    // Written already: a pick the record could not note is the record's
    // failure (the next shuffle may pick the same song again).
    if (Result noted = game.notePoolPick(track.trackName, song.sha256); !noted.ok())
        return Result::because(Failure::RecordNotUpdated, noted);
    shuffled.picked.append({track.trackName, song.name});
    return {};
}
} // namespace

Result shuffle(GameSession& game, const QStringList& only, JobProgress& job,
               LoudnessCache* loudness, const std::function<quint32(quint32)>& random,
               const std::function<bool()>& stopAfterTrack, PoolShuffled& shuffled) {
    shuffled = {};
    QList<KeptTrack> tracks;
    if (Result read = withPools(game, tracks); !read.ok())
        return read;
    if (!only.isEmpty()) {
        // Names without a pool are reported one by one, and the others are still shuffled.
        for (const QString& name : only)
            if (std::none_of(tracks.cbegin(), tracks.cend(),
                             [&name](const KeptTrack& t) { return t.trackName == name; }))
                shuffled.failed.push_back({name, Result(Failure::NoPool, name, {})});
        tracks.removeIf([&only](const KeptTrack& t) { return !only.contains(t.trackName); });
    }
    // Nothing has failed here only when no names were given, so the game has no pools at all.
    // Otherwise each name is already in the failed list, and the caller must look there, since the
    // result is a success.
    if (tracks.isEmpty())
        return shuffled.allChanged() ? Result(Failure::NoPool) : Result{};
    // Stands in when the caller passes no cache, and is shared by all tracks of this run.
    LoudnessCache ownLoudness;
    // One record written for all the tracks, as a pack does.
    return game.asOneTransaction([&]() -> Result {
        bool stopped = false;
        for (int i = 0; i < tracks.size(); ++i) {
            // Once set, the stop holds for every later track, and each is listed as cancelled. The
            // caller's own question is skipped before the first track.
            stopped =
                stopped || job.stopRequested() || (i > 0 && stopAfterTrack && stopAfterTrack());
            if (stopped) {
                shuffled.failed.push_back({tracks[i].trackName, Result(Failure::Cancelled)});
                continue;
            }
            job.beginPart(i, int(tracks.size()));
            const Result changed = shuffleOne(game, tracks[i], job,
                                              loudness ? *loudness : ownLoudness, random, shuffled);
            if (!changed.ok()) {
                shuffled.failed.push_back({tracks[i].trackName, changed});
                // Only a cancellation ends the run; after any other failure the next track is
                // tried.
                stopped = changed.cancelled();
            }
        }
        // Success even when tracks failed: their reasons are in the failed list, not in this
        // result.
        return Result{};
    });
}

} // namespace TrackPools
