// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class FileService;

// One track of an accepted game folder, with the names as they are on disk.
struct GameTrack {
    QString gameFolder;  // the accepted game folder, ending in the separator
    QString musicFolder; // its music folder, ending in the separator
    QString name;        // the track's file name

    QString path() const { return musicFolder + name; }
};

// The name of the game's music folder. The game comes from a system that
// ignores letter case, so "Music" or "MUSIC" is the same folder; "music" when
// there is none yet.
QString MusicFolderName(FileService& files, const QString& gameFolder);

// The game's music folder under `gameFolder` (which ends in the separator),
// ending in the separator.
QString MusicFolderPath(FileService& files, const QString& gameFolder);
