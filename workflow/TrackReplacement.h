// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "workflow/TrackOperations.h"

#include <QString>

#include <cstdint>
#include <functional>

struct WorkflowContext;

extern const QString kReplacedText; // a replacement succeeded
extern const QString kSameFileText; // the source is the track itself

// Whether the two paths name one file, however they are spelled.
bool SameFile(const QString& a, const QString& b);

// Click on "更换": replaces the game track chosen in the drop-down list with the
// MP3 of the current row of the MP3 list, with the progress bar following the
// copy. The track is replaced whole or not at all, and its original is kept.
void ReplaceTrack(const WorkflowContext& context);

// The copy's progress routine: moves the progress bar, lets the window respond,
// and lets the copy go on unless the window is being closed.
int ReportCopyProgress(const WorkflowContext& context, std::int64_t total,
                       std::int64_t transferred);

// The bar position for `transferred` of `total` bytes: the quotient times 100,
// truncated; 0 when that is not a finite number (a total of 0).
int ProgressPosition(std::int64_t total, std::int64_t transferred);

// Runs `operation` on a worker thread with the window's working controls
// disabled, the progress bar following it and the window answering meanwhile.
// Returns with the bar at 0 and the controls still disabled: the caller
// enables them once its message has been answered (EndTrackWork).
OperationOutcome RunTrackWork(const WorkflowContext& context,
                              const std::function<OperationOutcome(JobProgress&)>& operation);
void EndTrackWork(const WorkflowContext& context);

// Marks the listed tracks that hold a replacement.
void ShowReplacedTracks(const WorkflowContext& context);
