// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

struct WorkflowContext;

// Context menu of the track list, "还原原始音乐": puts the chosen track's
// original back.
void RestoreChosenTrack(const WorkflowContext& context);

// Context menu of the track list, "还原全部原始音乐": puts back every kept
// original of the accepted game folder.
void RestoreAllTracks(const WorkflowContext& context);

// Context menu of the track list, "丢弃保存的原始音乐": after the user confirms,
// drops the chosen track's kept originals without restoring them.
void ForgetChosenTrack(const WorkflowContext& context);

// Whether the entries of that menu have anything to do.
bool CanRestoreChosenTrack(const WorkflowContext& context);
bool CanRestoreAnyTrack(const WorkflowContext& context);
bool CanForgetChosenTrack(const WorkflowContext& context);
