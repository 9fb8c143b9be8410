// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The "path" entries of a Steam libraryfolders.vdf: nested blocks of quoted
// keys and values, with backslash escapes in the quoted texts. A file that is
// not whole (an unterminated text, a block that never closes) gives nothing.
QStringList ParseLibraryFolderPaths(const QByteArray& vdf);

// Where Steam itself may be installed. On Windows, the folder the registry
// names (HKCU\Software\Valve\Steam, SteamPath); elsewhere, under `home`, the
// native install, the legacy ~/.steam link and the Flatpak install, in that
// order.
QStringList SteamFolders(const QString& home);

// The Steam libraries listed in the steamapps/libraryfolders.vdf of each of
// SteamFolders(home), each path once, in that order. Missing or damaged files
// add nothing.
QStringList SteamLibraryFolders(const QString& home);
