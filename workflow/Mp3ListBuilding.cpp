#include "workflow/Mp3ListBuilding.h"

#include "app/GlobalTexts.h"
#include "platform/FileService.h"
#include "platform/UserInterfaceService.h"
#include "workflow/PathText.h"
#include "workflow/WindowControls.h"
#include "workflow/WorkflowContext.h"

#include <QDir>

namespace {
const QString kDialogTitle = QStringLiteral("请选择存放MP3的文件夹");
const QString kMp3Wildcard = QStringLiteral("*.mp3");
} // namespace

void AddMp3sToList(const WorkflowContext& context) {
    GlobalTexts& globals = context.globals;
    WindowControls& controls = context.controls;
    UserInterfaceService& ui = context.services.ui;
    ScopedFileSearch search(context.services.files);

    globals.Mp3Folder = QDir::toNativeSeparators(ui.browseForFolder(kDialogTitle));
    if (globals.Mp3Folder.isEmpty())
        return;
    ui.processPendingEvents();
    EnsureTrailingBackslash(globals.Mp3Folder);

    // Rows are only ever appended, so files of several folders can be gathered.
    globals.FoundMp3Name = search.start(globals.Mp3Folder + kMp3Wildcard);
    while (!globals.FoundMp3Name.isEmpty()) {
        const int row = controls.appendMp3Row();
        controls.setMp3RowText(row, globals.Mp3Folder + globals.FoundMp3Name);
        globals.FoundMp3Name = search.next();
    }
}
