// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

struct WorkflowContext;

// Click on "更换": replaces the game track chosen in the drop-down list with the
// MP3 of the current row of the MP3 list, with the progress bar following the
// copy. The track is replaced whole or not at all, and its original is kept.
void ReplaceTrack(const WorkflowContext& context);
