// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Game.h"
#include "platform/Failure.h"

#include <QString>

class AudioFileInspector;
class FileCopyService;
class JobProgress;
class OriginalsStore;

// Replacing and restoring game tracks, without any window: the window's
// handlers and the command line both work through this. Every call may run on
// a worker thread; it reports through `job` and stops when `job` asks (the
// result is then Cancelled).
class TrackOperations {
public:
    TrackOperations(FileCopyService& copier, AudioFileInspector& inspector,
                    OriginalsStore& originals);

    // Checks that `source` is MPEG audio, keeps the track's original, then
    // replaces the track with a copy of `source`.
    Result replace(const GameTrack& track, const QString& source, JobProgress& job);

    // Puts the kept original of one track back.
    Result restore(const GameTrack& track, JobProgress& job);

    // Puts back every kept original of the game, one after the other; Several
    // lists the tracks that failed.
    Result restoreAll(const QString& gameFolder, const QString& musicFolder, JobProgress& job);

private:
    FileCopyService& m_copier;
    AudioFileInspector& m_inspector;
    OriginalsStore& m_originals;
};
