// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class FileService;

// Where the game folder dialog opens: the folder last accepted while it is
// still there; else the game's folder in a Steam library (a folder under
// <library>/steamapps/common/ that holds the game); else `home`.
QString GameFolderDialogStart(FileService& files, const QString& remembered, const QString& home);
