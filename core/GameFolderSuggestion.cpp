// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/GameFolderSuggestion.h"

#include "core/Game.h"
#include "platform/SteamLibraries.h"

#include <QDir>
#include <QFileInfo>

namespace {
// Picks a starting folder by falling through three choices: the remembered folder, the first Steam
// game folder that Game::holdsGame accepts, then `home`. An empty string from the Steam search
// means no match, which also covers libraries whose common folder is missing, since those list no
// entries.
QString steamGameFolder(FileService& files, const QString& home) {
    for (const QString& library : SteamLibraryFolders(home)) {
        const QDir common(library + QStringLiteral("/steamapps/common"));
        for (const QString& game : common.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            if (Game::holdsGame(files, QDir::toNativeSeparators(common.filePath(game))))
                return QDir::toNativeSeparators(common.filePath(game));
    }
    return {};
}
} // namespace

QString GameFolderDialogStart(FileService& files, const QString& remembered, const QString& home) {
    // Only existence is checked, so a remembered folder is returned even if the game has left it.
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir())
        return remembered;
    if (const QString steam = steamGameFolder(files, home); !steam.isEmpty())
        return steam;
    return home;
}
