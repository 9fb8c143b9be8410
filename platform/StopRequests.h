// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Ctrl-C, SIGTERM and a closed terminal (SIGHUP; on Windows a console's
// Ctrl-C, Ctrl-Break and close) as the command line's 取消: the work under way
// is asked to stop between two blocks, and ends as a stopped job does, with
// its temporary files removed and nothing half written. A second one ends the
// program at once, as the system would have.
namespace StopRequests {
// From now on, for the rest of the run.
void catchSignals();
// Whether one came. Safe from any thread.
bool requested();
} // namespace StopRequests
