#include "workflow/GameFolderSelection.h"

#include "platform/FileService.h"
#include "platform/UserInterfaceService.h"
#include "workflow/GameTrack.h"
#include "workflow/GlobalTexts.h"
#include "workflow/PathText.h"
#include "workflow/TrackReplacement.h"
#include "workflow/WindowControls.h"
#include "workflow/WorkSession.h"
#include "workflow/WorkflowContext.h"

#include <QDir>

namespace {
const QString kDialogTitle = QStringLiteral("请选择Orvendel所在的目录");
const QString kGameExecutable = QStringLiteral("soul.exe");
const QString kTrackWildcard = QStringLiteral("*.mp3");
const QString kEmptyFolderText = QStringLiteral("游戏目录不正确或者为空！");
const QString kWrongFolderText = QStringLiteral("游戏目录错误！");
const QString kErrorTitle = QStringLiteral("出错了");
const QString kNoticeTitle = QStringLiteral("提示");
} // namespace

void ReportUnlistableNames(UserInterfaceService& ui, int count) {
    if (count > 0)
        ui.messageBox(
            QStringLiteral("有%1个文件的名字不是UTF-8编码，无法列出。请先把它们改名。").arg(count),
            kMessageOk, kNoticeTitle);
}

namespace {
// The game's executable as it is spelled in `folder`, whose system may have
// written it in any letter case.
QString GameExecutableName(const WorkflowContext& context, const QString& folder) {
    const QString found = context.services.files.entryNameIgnoringCase(folder, kGameExecutable);
    return found.isEmpty() ? kGameExecutable : found;
}
} // namespace

void ChooseGameFolder(const WorkflowContext& context) {
    // Nothing starts while a track is being written (see ReplaceTrack).
    if (context.session.busy)
        return;
    GlobalTexts& globals = context.globals;
    WindowControls& controls = context.controls;
    UserInterfaceService& ui = context.services.ui;
    ScopedFileSearch search(context.services.files);
    const QChar separator = PathSeparator();

    controls.setGameFolderText(QDir::toNativeSeparators(ui.browseForFolder(kDialogTitle)));
    // What the edit box holds is what counts from here on.
    const QString folder = controls.gameFolderText();

    if (folder.isEmpty()) {
        ui.messageBox(kEmptyFolderText, kMessageError, kErrorTitle);
    } else if (!context.services.files.fileExists(folder + separator +
                                                  GameExecutableName(context, folder))) {
        ui.messageBox(kWrongFolderText, kMessageError, kErrorTitle);
        controls.setGameFolderText(QStringLiteral(""));
    } else {
        // Track names are bare names that are later joined to the newest game
        // folder, so names listed from an earlier folder must go with it.
        controls.clearTracks();
        // The separator goes on before other handlers get a turn, so that none of
        // them joins a file name straight onto the folder's last name.
        globals.GameFolder = folder;
        EnsureTrailingBackslash(globals.GameFolder);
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
