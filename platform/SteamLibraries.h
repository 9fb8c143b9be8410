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

// The Steam libraries listed under `home`: the native install, the legacy
// ~/.steam link and the Flatpak install, each path once, in that order.
// Missing or damaged files add nothing.
QStringList SteamLibraryFolders(const QString& home);
