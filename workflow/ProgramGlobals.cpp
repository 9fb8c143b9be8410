// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/ProgramGlobals.h"

// Keeps the two folders in one object that is built on the first call; releasing nulls the texts,
// not the object.
ProgramGlobals& Globals() {
    static ProgramGlobals globals;
    return globals;
}

void ReleaseGlobals() {
    ProgramGlobals& globals = Globals();
    for (QString* folder : {&globals.GameFolder, &globals.Mp3Folder}) {
        if (!folder->isNull())
            *folder = QString();
    }
}
