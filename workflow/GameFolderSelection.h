// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

struct WorkflowContext;
class FileService;
class UserInterfaceService;

// Why a game folder is refused.
extern const QString kEmptyGameFolderText;
extern const QString kWrongGameFolderText;

// Click on "打开": asks for the game's installation folder, accepts it only when
// it holds the game's executable, and lists the game's music tracks.
void ChooseGameFolder(const WorkflowContext& context);

// Tells the user once, after a listing, how many matching files could not be
// listed because their names are not UTF-8.
void ReportUnlistableNames(UserInterfaceService& ui, int count);

// The notice for `count` matching files whose names are not UTF-8.
QString UnlistableNamesText(int count);

// Whether `folder` holds the game's executable, spelled in any letter case.
bool HoldsGame(FileService& files, const QString& folder);

// The game's tracks in the order the window lists them; `unlistable` receives
// how many could not be listed because their names are not UTF-8.
QStringList GameTrackNames(FileService& files, const QString& gameFolder, int& unlistable);
