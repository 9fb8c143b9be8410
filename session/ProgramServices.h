// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/store/OriginalsStore.h"
#include "platform/QtFileService.h"
#include "platform/SafeFileCopier.h"
#include "platform/TagLibAudioInspector.h"
#include "session/GameSession.h"

// The real services the work on a game goes through, opened the same way for
// the window and the command line: the file system, the safe copier, the MP3
// check and the originals store in the user's data folder.
struct ProgramServices {
    QtFileService files;
    SafeFileCopier copier;
    TagLibAudioInspector inspector;
    OriginalsStore originals{OriginalsStore::defaultRoot()};

    GameServices game() { return {files, copier, inspector, originals}; }
};
