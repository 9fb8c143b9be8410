// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

struct WorkflowContext;

// How many times in a row a preview plays.
inline constexpr int kPreviewPlayCount = 10;

// Click on "试听>>": plays the game track chosen in the drop-down list.
void PreviewGameTrack(const WorkflowContext& context);

// Double-click on the MP3 list: plays the MP3 of the current row.
void PreviewListedMp3(const WorkflowContext& context);

// A click in the MP3 list: stops any preview.
void StopPreview(const WorkflowContext& context);
