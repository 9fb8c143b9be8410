// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Failure.h"

#include <QString>

// The application menu's entry for a Tessaroon that was unpacked rather than
// installed (the portable folder on Steam Deck and other Linux systems): the
// package's own desktop file, pointing at the program where it is, and its
// icon, both in the user's data folder, where every desktop's menu looks.
namespace DesktopEntry {

// $XDG_DATA_HOME/applications/tessaroon.desktop and
// $XDG_DATA_HOME/icons/hicolor/256x256/apps/tessaroon.png.
QString entryPath();
QString iconPath();

// Writes both, the entry last, for the program at `program` (absolute).
// DesktopEntryUnwritable with where and why.
Result install(const QString& program);
// Removes both; `removed` says whether there was an entry.
Result remove(bool& removed);

// `path` as an Exec key holds it: quoted, with the characters that desktop
// files reserve there escaped.
QString execArgument(const QString& path);

} // namespace DesktopEntry
