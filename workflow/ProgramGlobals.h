// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// The texts the handlers share. A null QString is an absent text; it behaves
// like the empty text everywhere.
struct GlobalTexts {
    // The last game folder that passed the check, ending in the separator.
    QString GameFolder;
    // The folder last chosen for MP3 files; empty after a cancelled choice.
    QString Mp3Folder;
};

// The program's one set of shared texts.
GlobalTexts& Globals();

// Releases the program's shared texts; run once when the program ends.
void ReleaseGlobals();
