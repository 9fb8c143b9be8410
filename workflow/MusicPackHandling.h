// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

struct WorkflowContext;

// The track menu's music packs: saving every replacement of the game as a
// pack, and applying a pack to the game.
bool CanSaveMusicPack(const WorkflowContext& context);
void SaveMusicPack(const WorkflowContext& context);
bool CanApplyMusicPack(const WorkflowContext& context);
void ApplyMusicPack(const WorkflowContext& context);
