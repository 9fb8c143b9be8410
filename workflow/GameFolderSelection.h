// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

struct WorkflowContext;

// Click on "打开": asks for the game's installation folder, accepts it only when
// it holds the game's executable, and lists the game's music tracks.
void ChooseGameFolder(const WorkflowContext& context);
