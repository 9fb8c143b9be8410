#include "workflow/GameFolderSelection.h"

#include "app/GlobalTexts.h"
#include "platform/FileService.h"
#include "platform/UserInterfaceService.h"
#include "workflow/PathText.h"
#include "workflow/WindowControls.h"
#include "workflow/WorkflowContext.h"

#include <QDir>

namespace {
const QString kDialogTitle = QStringLiteral("请选择Orvendel所在的目录");
const QString kGameExecutable = QStringLiteral("soul.exe");
const QString kMusicFolder = QStringLiteral("music");
const QString kTrackWildcard = QStringLiteral("*.mp3");
const QString kEmptyFolderText = QStringLiteral("游戏目录不正确或者为空！");
const QString kWrongFolderText = QStringLiteral("游戏目录错误！");
const QString kErrorTitle = QStringLiteral("出错了");
} // namespace

void ChooseGameFolder(const WorkflowContext& context) {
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
    } else if (!context.services.files.fileExists(folder + separator + kGameExecutable)) {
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

        globals.FoundTrackName =
            search.start(globals.GameFolder + kMusicFolder + separator + kTrackWildcard);
        while (!globals.FoundTrackName.isEmpty()) {
            controls.appendTrack(globals.FoundTrackName);
            globals.FoundTrackName = search.next();
        }
    }
    controls.setCurrentTrackIndex(0);
}
