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

struct TrackReading {
    TrackHolds holds = TrackHolds::Missing;
    TrackState state;  // what was read, when it had to be
    bool read = false; // the track was read: its identity did not vouch for it
    Result failure;    // why, when Unreadable
};

// The track at `path` is not read while the system's identity of the file is
// the one recorded when Tessaroon wrote it.
TrackReading ReconcileTrack(const KeptTrack& kept, const QString& path,
                            const std::function<bool()>& keepGoing = {});
