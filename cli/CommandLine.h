// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Whether the program was started with arguments, which makes it the command
// line tool: no window, no display needed.
bool WantsCommandLine(int argc, char** argv);

// Runs the command line tool (see --help) and returns the exit code: 0 on
// success, 1 when a check refuses or the work fails, 2 for a usage error.
int RunCommandLine(int argc, char** argv);
