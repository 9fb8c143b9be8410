// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Starts the program's window and runs until it is closed. Returns the
// process's exit code: 0, or 1 when there is no display to show it on.
int RunApplication(int argc, char** argv);
