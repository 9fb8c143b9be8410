// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/store/TrackReconciler.h"

// Tells what a replaced track holds, at the lowest cost the caller can accept. ReconcileTrack
// takes a matching identity as Written, leaving `read` false and `state` empty, and otherwise
// hands over to ReadTrackAgainst, which goes by content.
TrackReading ReconcileTrack(const KeptTrack& kept, const QString& path,
                            const std::function<bool()>& keepGoing) {
    if (kept.stillAsWritten(path)) {
        TrackReading reading;
        reading.holds = TrackHolds::Written;
        return reading;
    }
    return ReadTrackAgainst(kept, path, keepGoing);
}

TrackReading ReadTrackAgainst(const KeptTrack& kept, const QString& path,
                              const std::function<bool()>& keepGoing) {
    TrackReading reading;
    reading.read = true;
    // A cancelled read ends here too, as Unreadable; only `failure` tells it apart.
    if (Result probed = ReadTrackState(path, reading.state, keepGoing); !probed.ok()) {
        reading.holds = TrackHolds::Unreadable;
        reading.failure = probed;
        return reading;
    }
    const TrackContent& now = reading.state.content;
    // The order matters: content means nothing for a missing track, and content both written and
    // kept counts as Written.
    reading.holds = !reading.state.exists ? TrackHolds::Missing
                    : kept.wrote(now)     ? TrackHolds::Written
                    : kept.keeps(now)     ? TrackHolds::KeptVersion
                                          : TrackHolds::Unknown;
    return reading;
}
