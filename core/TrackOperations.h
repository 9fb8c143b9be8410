// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Game.h"
#include "core/store/GameRecord.h"
#include "platform/Failure.h"
#include "platform/FileCopyService.h"

#include <QString>

#include <optional>

class AudioFileInspector;
class FileCopyService;
class JobProgress;
class LoudnessCache;
class OriginalsStore;

struct ReplaceOptions {
    // Write the song as loud as the game's own track (the kept original while
    // the track holds a replacement), by shifting its frames' gain; the chosen
    // file itself is never changed. Measurements go through `loudness`.
    bool matchLoudness = false;
    LoudnessCache* loudness = nullptr;
};

// Replacing and restoring game tracks, without any window: the window's
// handlers and the command line both work through this. Every call may run on
// a worker thread; it reports through `job` and stops when `job` asks (the
// result is then Cancelled).
class TrackOperations {
public:
    TrackOperations(FileCopyService& copier, AudioFileInspector& inspector,
                    OriginalsStore& originals);

    // Checks that `source` is MPEG audio, keeps the track's original, then
    // replaces the track with a copy of `source`. A replacement whose own
    // bytes could not be kept (for re-applying after an update) still
    // succeeds; `replacementKept` then says why they were not.
    Result replace(const GameTrack& track, const QString& source, JobProgress& job,
                   const ReplaceOptions& options = {}, Result* replacementKept = nullptr);

    // What a restore did, when it did not fail.
    enum class Restored {
        Written,         // the kept original is back in the track
        AlreadyTheGames, // the track holds the game's own version: nothing written
        NothingKept,     // the game has no kept originals (restoring all)
        NotReplaced,     // restored already; older versions are kept until forgotten
    };

    // Puts the newest kept version of one track back, unless the track holds
    // it already; then those bytes and the replacement's leave the store,
    // older versions stay until the track is forgotten. Over bytes nobody
    // kept (an update, another program) it writes only with `overwrite`,
    // keeping them first; otherwise TrackChanged, and nothing changes.
    Result restore(const GameTrack& track, JobProgress& job, Restored& how, bool overwrite = false);

    // The same for every track of the game that holds a replacement, one after
    // the other (a track another restore got to first counts as done); Several
    // names the tracks that failed or were left (TrackChanged), each with why.
    Result restoreAll(const QString& gameFolder, const QString& musicFolder, JobProgress& job,
                      Restored& how, bool overwrite = false);

    // Writes the kept replacement back over every replaced track someone else
    // wrote over since: a game update, another program, or a file check that
    // put the game's own version back. What was there is kept first, as the
    // newest version, unless it is kept already. The user's song is not
    // needed. `count` receives how many tracks were written; Several names
    // those that failed, each with why.
    Result reapplyAll(const QString& gameFolder, const QString& musicFolder, JobProgress& job,
                      int& count);

    // The file that holds the game's own version of the track, whose loudness
    // a replacement is matched to: the track itself, or the kept original
    // while the track holds Tessaroon's replacement.
    Result gameLevelSource(const GameTrack& track, QString& path) const;
    // The same from the track's entry, read already (nothing without one).
    QString gameLevelSource(const GameTrack& track, const std::optional<KeptTrack>& kept) const;

private:
    Result restoreOne(const GameTrack& track, JobProgress& job, Restored& how, bool overwrite,
                      bool onlyReplaced);

    // The bytes of `source` that change to bring it to the game track's level.
    Result matchingGain(const GameTrack& track, const QString& source, JobProgress& job,
                        LoudnessCache& loudness, BytePatches& patches);

    FileCopyService& m_copier;
    AudioFileInspector& m_inspector;
    OriginalsStore& m_originals;
};
