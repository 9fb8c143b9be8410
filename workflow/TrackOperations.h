// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/FileCopyService.h"
#include "workflow/GameTrack.h"

#include <QString>

class AudioFileInspector;
class JobProgress;
class OriginalsStore;

// How a replacement or a restore ended, with the text that tells the user why
// when it failed.
struct OperationOutcome {
    enum class Kind { Done, Failed, Cancelled };
    Kind kind = Kind::Done;
    QString failureText;

    bool done() const { return kind == Kind::Done; }
};

// Replacing and restoring game tracks, without any window: the window's
// handlers and the command line both work through this. Every call may run on
// a worker thread; it reports through `job` and stops when `job` asks.
class TrackOperations {
public:
    TrackOperations(FileCopyService& copier, AudioFileInspector& inspector,
                    OriginalsStore& originals);

    // Checks that `source` is MPEG audio, keeps the track's original, then
    // replaces the track with a copy of `source`.
    OperationOutcome replace(const GameTrack& track, const QString& source, JobProgress& job);

    // Puts the kept original of one track back.
    OperationOutcome restore(const GameTrack& track, JobProgress& job);

    // Puts back every kept original of the game, one after the other.
    OperationOutcome restoreAll(const QString& gameFolder, const QString& musicFolder,
                                JobProgress& job);

private:
    QString restoreOne(const GameTrack& track, JobProgress& job, bool& cancelled);

    FileCopyService& m_copier;
    AudioFileInspector& m_inspector;
    OriginalsStore& m_originals;
};

// Why a copy failed, in plain words.
QString CopyFailureReason(const CopyResult& result);

// The message that tells the user why a replacement failed.
QString ReplaceFailureText(const CopyResult& result);

// The message for a source that holds no MPEG audio.
extern const QString kNotMp3Text;
