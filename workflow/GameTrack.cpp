// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/GameTrack.h"

#include "platform/FileService.h"
#include "workflow/PathText.h"

namespace {
const QString kMusicFolder = QStringLiteral("music");
}

QString MusicFolderName(FileService& files, const QString& gameFolder) {
    const QString found = files.entryNameIgnoringCase(gameFolder, kMusicFolder);
    // The name found on disk wins, since a file system that minds letter case would not find
    // "Music" under "music".
    return found.isEmpty() ? kMusicFolder : found;
}

QString MusicFolderPath(FileService& files, const QString& gameFolder) {
    // With "/g/" and a folder "Music" this gives "/g/Music/".
    return gameFolder + MusicFolderName(files, gameFolder) + PathSeparator();
}
