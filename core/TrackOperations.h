// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Game.h"
#include "core/LoudnessCache.h"
#include "core/SongFitting.h"
#include "core/store/GameRecord.h"
#include "platform/Failure.h"
#include "platform/FileCopyService.h"
#include "platform/Mp3Encoder.h"
#include "platform/SongDecoder.h"

#include <QString>

#include <optional>

class AudioFileInspector;
class FileCopyService;
class JobProgress;
class OriginalsStore;

struct ReplaceOptions {
    // Write the song as loud as the game's own track (the kept original while
    // the track holds a replacement), by shifting its frames' gain; the chosen
    // file itself is never changed. Measurements go through `loudness`.
    bool matchLoudness = false;
    LoudnessCache* loudness = nullptr;
    // An MP3 of another sample rate or channel count than the game's track is
    // encoded anew in the track's format rather than written as it is. A song
    // of another format always is, where the build reads other formats.
    bool fitMismatched = false;
    // How the song stands against the track, worked out already (the window
    // asks with it before replacing): used while the song is still that file.
    const SongForTrack* fitted = nullptr;
    // Cut and fade the song before it is written: rendered through the
    // conversion, in the track's format, whatever the song was.
    SongEdit edit = {};
    // How a song rendered before (a pack's) was made from its own: recorded
    // with the replacement, not applied again. Not with `edit`.
    SongEdit madeWith = {};
};

// What a replacement did besides writing the track, for the user to be told.
struct ReplaceReport {
    // Why the replacement's own bytes could not be kept for re-applying.
    Result replacementKept;
    // The song was encoded anew, in the format of `target`.
    bool converted = false;
    // How it was cut and faded (none: as it was).
    SongEdit edit = {};
    // An MP3 of another rate or channel count than the track, written as it is.
    bool mismatched = false;
    SongFormat song;  // what the song held
    Mp3Target target; // what the game's track asks for
    // Matching the loudness: the gain it asked for and the gain applied, in
    // dB; less was applied when more would have clipped.
    double wantedGainDb = 0;
    double gainDb = 0;
    bool gainLimited() const { return wantedGainDb - gainDb > 0.05; }
};

// Replacing and restoring game tracks, without any window: the window's
// handlers and the command line both work through this. Every call may run on
// a worker thread; it reports through `job` and stops when `job` asks (the
// result is then Cancelled).
class TrackOperations {
public:
    TrackOperations(FileCopyService& copier, AudioFileInspector& inspector,
                    OriginalsStore& originals);

    // Checks that `source` is music, keeps the track's original, then
    // replaces the track with a copy of `source`, or with the song encoded in
    // the track's format (see ReplaceOptions); the store keeps what was
    // written, so re-applying never converts again. A replacement whose own
    // bytes could not be kept (for re-applying after an update) still
    // succeeds; `report` then says why they were not.
    Result replace(const GameTrack& track, const QString& source, JobProgress& job,
                   const ReplaceOptions& options = {}, ReplaceReport* report = nullptr);

    // How `source` stands against the track: what it is, what the track asks
    // for, and whether the two fit.
    SongForTrack fitSong(const GameTrack& track, const QString& source) const;

    // Whether a song, as fitSong found it, can be written over a track as
    // `edit` asks: NotMp3 for a file that is no music this build reads, or
    // why it cannot be converted.
    static Result checkSong(const SongForTrack& song, const QString& source, const SongEdit& edit);

    // How long the game's own version of the track plays, in seconds.
    Result trackLength(const GameTrack& track, double& seconds) const;

    // The format the game's track asks a song for, from the game's own
    // version of it (the kept original while it holds a replacement).
    // NotMp3 when it is no MP3 whose frames say.
    Result trackTarget(const GameTrack& track, Mp3Target& target) const;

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

    // The loudness of the game's own version of the track and of `source` (as
    // `edit` cuts it), measured at the same time; `progress` hears the bytes of both read so
    // far, of both together (from either thread).
    Result measurePair(const GameTrack& track, const QString& source, const SongEdit& edit,
                       JobProgress& job, LoudnessCache& loudness, Loudness& target, Loudness& song,
                       const MeasureProgress& progress);

    // What is plain before anything is written: the song can be read and is
    // music, the track's place can take it; what the song is against the
    // track, and whether it is to be converted.
    Result checkReplacement(const GameTrack& track, const QString& source,
                            const ReplaceOptions& options, SongForTrack& song, bool& convert) const;

    FileCopyService& m_copier;
    AudioFileInspector& m_inspector;
    OriginalsStore& m_originals;
};
