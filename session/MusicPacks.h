// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/MusicPack.h"
#include "core/PictureSize.h"
#include "platform/Failure.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class GameSession;
class JobProgress;
class LoudnessCache;

// What a pack says of itself, as its maker gives it when saving: each a
// line, cut to MusicPack::kMaxCreditLength (the title to kMaxTitleLength).
struct PackHeading {
    QString title = {};
    QString author = {};
    QString version = {};
    QString cover = {}; // a PNG or JPEG file to go in as the pack's cover, or none
};

// What saving a pack did: how many songs went in, and the replaced tracks
// that did not, each with why.
struct PackSaved {
    int songs = 0;
    std::vector<TrackResult> left;
    int poolSongs = 0; // the songs of the tracks' pools that went in
};

// A pack read and checked, and what applying it to the game would do.
struct PackPlan {
    QString path;
    PackManifest manifest;
    // The songs this game has a track for, with the game's spelling of it.
    struct Step {
        PackSong song;
        QString gameTrack;
        bool damaged = false; // the pack's directory disagrees with the manifest
        // The game's own track is seen, without reading it, not to be the
        // one the pack was made for (another version of the game). Applying
        // reads the others through.
        bool madeForAnother = false;
    };
    QList<Step> steps;
    // The pools the pack brings, each for a track this game has.
    struct PoolStep {
        QString gameTrack;
        QList<PackSong> songs;
    };
    QList<PoolStep> pools;
    int poolSongs() const;
    // The pack's tracks this game does not have.
    QStringList notInGame;
    // Whether songs made for another version of a track replace it too;
    // else such tracks are left, with why.
    bool evenIfDifferent = false;
    // The game's tracks seen to be other than the pack was made for.
    QStringList madeForAnother() const;
    // The cover's bytes, checked by their header to be a PNG or JPEG within
    // bounds (decoding them is the window's); empty when there is none, or
    // `coverRefused` when the pack's could not be used.
    QByteArray cover;
    bool coverRefused = false;
};

// What applying a pack did: the tracks replaced, and the others with why
// (not in this game, damaged in the pack, refused by a check, not reached
// because the user stopped).
struct PackApplied {
    QStringList replaced;
    QStringList pooled; // the tracks whose pool took the pack's songs
    std::vector<TrackResult> skipped;
    bool stopped = false;
    bool allReplaced() const { return skipped.empty(); }
};

// Saving a game's replacements as a music pack, and applying a pack to a
// game, the same for the window and the command line. A pack is untrusted:
// its manifest is checked before anything in it is read, and every song is
// checked against its digest before any track is written.
namespace MusicPacks {

// Whether `bytes` are a cover a pack may have: a PNG or JPEG of at most
// MusicPack::kMaxCoverBytes and kMaxCoverSide pixels a side, by its header.
// CoverUnusable naming `path` when not; `size` receives what the header says.
Result checkCover(QByteArrayView bytes, const QString& path, PictureSize* size = nullptr);

// Every replaced track of the game, from the store's kept replacement (or
// the track itself while it still holds it), into the zip file at `path`:
// NothingToPack when no replacement's bytes can go in. The game's own music
// never goes in, even where a replacement is another of its tracks. Each
// song's credits come from its tags; each game track's loudness from
// `loudness`, where some file of its bytes was measured.
Result save(GameSession& game, const QString& path, const PackHeading& heading, JobProgress& job,
            PackSaved& saved, const LoudnessCache* loudness = nullptr);

// Reads the pack at `path` without a game, and checks every song against
// its digest, as applying would: `damaged` names the songs that are not the
// bytes the manifest says, each with why. The result is the pack's own
// failure (unreadable, unusable) or Cancelled.
Result check(const QString& path, PackManifest& manifest, JobProgress& job,
             std::vector<TrackResult>& damaged, std::optional<PictureSize>& cover);

// Reads and checks the pack at `path` and matches its tracks to the game's.
Result open(const GameSession& game, const QString& path, PackPlan& plan);

// Extracts every song the plan applies, checking each against its digest,
// then replaces the tracks one after another as a single replacement would.
// `stopAfterTrack` is asked between two tracks; the rest is then left. A
// failure of the whole (the songs cannot be extracted) is the result; the
// tracks' own are in `applied`.
Result apply(GameSession& game, const PackPlan& plan, JobProgress& job, LoudnessCache* loudness,
             const std::function<bool()>& stopAfterTrack, PackApplied& applied);

} // namespace MusicPacks
