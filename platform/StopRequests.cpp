// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/StopRequests.h"

#include <atomic>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

namespace {
// Lock-free, so a signal handler may set it.
std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

#ifdef _WIN32
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        // The second one: as if nobody had asked (the system ends the program).
        return g_requested.exchange(true) ? FALSE : TRUE;
    }
    // A closed console, a logoff or a shutdown end the program as soon as
    // this returns: the work gets the few seconds Windows gives to stop.
    g_requested = true;
    Sleep(4000);
    return TRUE;
}
#else
void onSignal(int) {
    g_requested = true;
}
#endif
} // namespace

void StopRequests::catchSignals() {
#ifdef _WIN32
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Once: the second signal meets the system's own handling.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
#endif
}

bool StopRequests::requested() {
    return g_requested.load();
}
