// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QCoreApplication;

// Unsets XDG folder variables that hold relative paths; before anything asks
// Qt where the data and settings folders are.
void IgnoreRelativeXdgFolders();

// Names the program (which also names its data and settings folders), gives
// it its version, and makes Qt's own texts speak Chinese like the program.
// Removes what runs killed mid-work left in the temporary folder. The window
// and the command line both start with it.
void ConfigureApplication(QCoreApplication& app);
