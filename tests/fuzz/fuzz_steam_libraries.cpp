// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Steam's libraryfolders.vdf, any bytes: paths or nothing, and no more paths
// than the quoted texts could hold (a key and a value each).
#include "platform/SteamLibraries.h"

#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray vdf = FuzzInput::bytes(data, size);
    if (ParseLibraryFolderPaths(vdf).size() > vdf.count('"') / 4)
        std::abort();
    return 0;
}
