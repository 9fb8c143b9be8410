// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QCoreApplication;

// Names the program (which also names its data and settings folders), gives
// it its version, and makes Qt's own texts speak Chinese like the program.
void ConfigureApplication(QCoreApplication& app);

// Starts the program: shows the main window and runs until it is closed.
// Returns the process's exit code, 0.
int RunApplication(int argc, char** argv);

// Unsets XDG folder variables that hold relative paths; before anything asks
// Qt where the data and settings folders are.
void IgnoreRelativeXdgFolders();
