// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Failure.h"
#include "session/GameSession.h"

#include <cstdint>
#include <functional>

class JobProgress;
struct WorkflowContext;

// The steps that the handlers writing tracks (replace, restore) and the one
// listing them share.

// The copy's progress routine: moves the progress bar, lets the window respond,
// and lets the copy go on unless the window is being closed.
Progress ReportCopyProgress(const WorkflowContext& context, std::int64_t total,
                            std::int64_t transferred);

// Runs `operation` on a worker thread with the window's working controls
// disabled, the progress bar following it and the window answering meanwhile.
// Returns with the bar at 0 and the controls still disabled: the caller
// enables them once its message has been answered (EndTrackWork).
// `eachTurn`, when given, runs on the window's thread at every turn of the wait.
Result RunTrackWork(const WorkflowContext& context,
                    const std::function<Result(JobProgress&)>& operation,
                    const std::function<void()>& eachTurn = {});
// Enables the controls again, with the marks brought up to date: of the
// whole game, or, after work on one track, of `touchedTrack` alone.
void EndTrackWork(const WorkflowContext& context, const QString& touchedTrack = {});

// The use cases of the game folder the window works on now: the session kept
// for the folder last accepted (made anew only when the game folder changed).
// Work on a worker thread takes a copy of it.
GameSession& CurrentGame(const WorkflowContext& context);
// Keeps `game` as the session of the folder just accepted.
void KeepCurrentGame(const WorkflowContext& context, const GameSession& game);

// Marks the listed tracks that hold a replacement, settling the game first.
void ShowReplacedTracks(const WorkflowContext& context);
// The same for one track, from the record as it is: the other tracks keep
// their marks, and the rest of the store is not read.
void ShowReplacedTrack(const WorkflowContext& context, const QString& trackName);
