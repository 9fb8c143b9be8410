// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/CommandLine.h"
#include "session/ProgramSetup.h"

#ifdef TESSAROON_HAS_WINDOW
#include "app/Application.h"
#endif

// The command line needs Qt Core alone: with arguments, no widget and no
// QGuiApplication is ever made. A build without the window has only it.
int main(int argc, char** argv) {
    IgnoreRelativeXdgFolders();
#ifdef TESSAROON_HAS_WINDOW
    if (!WantsCommandLine(argc, argv))
        return RunApplication(argc, argv);
#endif
    return RunCommandLine(argc, argv);
}
