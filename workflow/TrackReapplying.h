// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

struct WorkflowContext;

// Context menu of the track list, "重新替换被覆盖的音乐": writes the kept
// replacement back over every track a game update overwrote.
void ReapplyOverwrittenTracks(const WorkflowContext& context);

// Whether a track of the accepted game folder is overwritten now.
bool CanReapplyOverwrittenTracks(const WorkflowContext& context);
