// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/GameFolderSelection.h"

#include "platform/FileService.h"
#include "platform/PreferenceStore.h"
#include "platform/UserInterfaceService.h"
#include "workflow/GameFolderSuggestion.h"
#include "workflow/GameTrack.h"
#include "workflow/GlobalTexts.h"
#include "workflow/PathText.h"
#include "workflow/TrackReplacement.h"
#include "workflow/WindowControls.h"
#include "workflow/WorkSession.h"
#include "workflow/WorkflowContext.h"

#include <QDir>

const QString kEmptyGameFolderText = QStringLiteral("游戏目录不正确或者为空！");
const QString kWrongGameFolderText = QStringLiteral("游戏目录错误！");

namespace {
const QString kDialogTitle = QStringLiteral("请选择Orvendel所在的目录");
const QString kGameExecutable = QStringLiteral("soul.exe");
const QString kTrackWildcard = QStringLiteral("*.mp3");
const QString kErrorTitle = QStringLiteral("出错了");
const QString kNoticeTitle = QStringLiteral("提示");
} // namespace

QString UnlistableNamesText(int count) {
    return QStringLiteral("有%1个文件的名字不是UTF-8编码，无法列出。请先把它们改名。").arg(count);
}

void ReportUnlistableNames(UserInterfaceService& ui, int count) {
    if (count > 0)
        ui.messageBox(UnlistableNamesText(count), kMessageOk, kNoticeTitle);
}

bool HoldsGame(FileService& files, const QString& folder) {
    // The executable as it is spelled in `folder`, whose system may have
    // written it in any letter case.
    const QString found = files.entryNameIgnoringCase(folder, kGameExecutable);
    return files.fileExists(folder + PathSeparator() + (found.isEmpty() ? kGameExecutable : found));
}

QStringList GameTrackNames(FileService& files, const QString& gameFolder, int& unlistable) {
    ScopedFileSearch search(files);
    QStringList names;
    for (QString name = search.start(MusicFolderPath(files, gameFolder) + kTrackWildcard);
         !name.isEmpty(); name = search.next())
        names << name;
    unlistable = search.unlistableNames();
    return names;
}

void ChooseGameFolder(const WorkflowContext& context) {
    // Nothing starts while a track is being written (see ReplaceTrack).
    if (context.session.busy)
        return;
    GlobalTexts& globals = context.globals;
    WindowControls& controls = context.controls;
    UserInterfaceService& ui = context.services.ui;
    ScopedFileSearch search(context.services.files);

    PreferenceStore& preferences = context.services.preferences;
    const QString start = GameFolderDialogStart(context.services.files,
                                                preferences.lastGameFolder(), QDir::homePath());
    controls.setGameFolderText(QDir::toNativeSeparators(ui.browseForFolder(kDialogTitle, start)));
    // What the edit box holds is what counts from here on.
    const QString folder = controls.gameFolderText();

    if (folder.isEmpty()) {
        ui.messageBox(kEmptyGameFolderText, kMessageError, kErrorTitle);
    } else if (!HoldsGame(context.services.files, folder)) {
        ui.messageBox(kWrongGameFolderText, kMessageError, kErrorTitle);
        controls.setGameFolderText(QStringLiteral(""));
    } else {
        // Track names are bare names that are later joined to the newest game
        // folder, so names listed from an earlier folder must go with it.
        controls.clearTracks();
        // The separator goes on before other handlers get a turn, so that none of
        // them joins a file name straight onto the folder's last name.
        globals.GameFolder = folder;
        EnsureTrailingBackslash(globals.GameFolder);
        preferences.rememberGameFolder(folder);
        ui.processPendingEvents();

        globals.FoundTrackName = search.start(
            MusicFolderPath(context.services.files, globals.GameFolder) + kTrackWildcard);
        while (!globals.FoundTrackName.isEmpty()) {
            controls.appendTrack(globals.FoundTrackName);
            globals.FoundTrackName = search.next();
        }
        ShowReplacedTracks(context);
    }
    controls.setCurrentTrackIndex(0);
    ReportUnlistableNames(ui, search.unlistableNames());
}
