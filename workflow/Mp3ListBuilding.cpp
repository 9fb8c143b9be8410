// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/Mp3ListBuilding.h"

#include "platform/AudioFileInspector.h"
#include "platform/FileService.h"
#include "platform/UserInterfaceService.h"
#include "workflow/GameFolderSelection.h"
#include "workflow/GlobalTexts.h"
#include "workflow/PathText.h"
#include "workflow/WindowControls.h"
#include "workflow/WorkSession.h"
#include "workflow/WorkflowContext.h"

#include <QDir>

namespace {
const QString kDialogTitle = QStringLiteral("请选择存放MP3的文件夹");
const QString kMp3Wildcard = QStringLiteral("*.mp3");
} // namespace

void AddMp3sToList(const WorkflowContext& context) {
    // Nothing starts while a track is being written (see ReplaceTrack).
    if (context.session.busy)
        return;
    GlobalTexts& globals = context.globals;
    WindowControls& controls = context.controls;
    UserInterfaceService& ui = context.services.ui;
    ScopedFileSearch search(context.services.files);

    globals.Mp3Folder = QDir::toNativeSeparators(ui.browseForFolder(kDialogTitle, QString()));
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
    ReportUnlistableNames(ui, search.unlistableNames());
}

QString DescribeMp3(const AudioFileFacts& facts) {
    if (!facts.isMpegAudio)
        return QStringLiteral("不是有效的MP3音乐");
    const qint64 seconds = (facts.lengthMs + 500) / 1000;
    QStringList lines{
        QStringLiteral("时长：%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')),
        QStringLiteral("比特率：%1 kbps").arg(facts.bitrateKbps)};
    if (!facts.title.isEmpty())
        lines << QStringLiteral("标题：%1").arg(facts.title);
    if (!facts.artist.isEmpty())
        lines << QStringLiteral("艺术家：%1").arg(facts.artist);
    return lines.join(u'\n');
}
