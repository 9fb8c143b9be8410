// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/store/GameRecord.h"
#include "core/store/TrackState.h"
#include "platform/Failure.h"

#include <functional>

// What a replaced track holds now, against what its entry knows. The one
// place that decides it: settling, adoption, replacing, restoring and
// re-applying all ask here.
enum class TrackHolds {
    Written,     // what Tessaroon wrote (or was writing) there
    KeptVersion, // one of the kept versions (a file check put the game's own back)
    Unknown,     // bytes nobody kept: a game update, or another program's
    Missing,     // nothing
    Unreadable,  // something that cannot be read (a folder, a read error)
};

// Whether a track whose entry holds a replacement (`hasReplacement`) and which
// now holds `holds` had Tessaroon's replacement written over by someone else
// (a game update, a file check, another program): the replacement can be
// written again. The one rule that listing, re-applying and the menus follow.
inline bool ReplacementOverwritten(bool hasReplacement, TrackHolds holds) {
    return hasReplacement && (holds == TrackHolds::Unknown || holds == TrackHolds::KeptVersion);
}

struct TrackReading {
    TrackHolds holds = TrackHolds::Missing;
    TrackState state;  // what was read, when it had to be
    bool read = false; // the track was read: its identity did not vouch for it
    Result failure;    // why, when Unreadable
};

// The track at `path` is not read while the system's identity of the file is
// the one recorded when Tessaroon wrote it: enough to list and mark tracks.
TrackReading ReconcileTrack(const KeptTrack& kept, const QString& path,
                            const std::function<bool()>& keepGoing = {});

// The same by the track's bytes, whatever its identity says: asked before
// anything is written over the track. On a volume without a change time of
// its own (exFAT, FAT, most FUSE file systems) a program that rewrites a
// file in place and puts its size and time back leaves the identity as it
// was, and bytes that nobody kept must never be written over unseen.
TrackReading ReadTrackAgainst(const KeptTrack& kept, const QString& path,
                              const std::function<bool()>& keepGoing = {});
