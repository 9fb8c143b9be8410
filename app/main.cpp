// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/Application.h"
#include "app/CommandLine.h"

int main(int argc, char** argv) {
    IgnoreRelativeXdgFolders();
    if (WantsCommandLine(argc, argv))
        return RunCommandLine(argc, argv);
    return RunApplication(argc, argv);
}
