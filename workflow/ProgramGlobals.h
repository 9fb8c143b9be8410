// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// The two folders every handler works from, process-wide: they outlive the
// window and are released on the program's way out (ReleaseGlobals). A null
// QString is an absent folder; it behaves like the empty text everywhere.
struct ProgramGlobals {
    // The last game folder that passed the check, ending in the separator.
    QString GameFolder;
    // The folder last chosen for MP3 files; empty after a cancelled choice.
    QString Mp3Folder;
};

// The program's one set of them.
ProgramGlobals& Globals();

// Releases both folders; run once when the program ends.
void ReleaseGlobals();
