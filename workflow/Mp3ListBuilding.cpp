// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/Mp3ListBuilding.h"

#include "core/PathText.h"
#include "core/SongFitting.h"
#include "platform/AudioFileInspector.h"
#include "platform/FileService.h"
#include "platform/UserInterfaceService.h"
#include "session/Texts.h"
#include "workflow/ProgramGlobals.h"
#include "workflow/UnlistableNotice.h"
#include "workflow/WindowControls.h"
#include "workflow/WindowState.h"
#include "workflow/WorkflowContext.h"

#include <QDir>

void AddMp3sToList(const WorkflowContext& context) {
    // Nothing starts while a track is being written (see ReplaceTrack).
    if (context.state.busy)
        return;
    ProgramGlobals& globals = context.globals;
    WindowControls& controls = context.controls;
    UserInterfaceService& ui = context.services.ui;

    globals.Mp3Folder =
        QDir::toNativeSeparators(ui.browseForFolder(Texts::kMp3FolderDialogTitle, QString()));
    if (globals.Mp3Folder.isEmpty())
        return;
    ui.processPendingEvents();
    EnsureTrailingBackslash(globals.Mp3Folder);

    // Rows are only ever appended, so files of several folders can be gathered.
    // Songs of other formats too: they are converted when they replace a track.
    const FileListing listing = context.services.files.listFiles(globals.Mp3Folder, SongWildcards(),
                                                                 ListingOrder::FileManager);
    QStringList rows;
    rows.reserve(listing.names.size());
    for (const QString& name : listing.names)
        rows << globals.Mp3Folder + name;
    controls.appendMp3Rows(rows);
    ReportListingGaps(ui, listing);
}

QString DescribeMp3(const AudioFileFacts& facts) {
    if (!facts.isMpegAudio)
        return Texts::kNotASong;
    return Texts::songDescription(
        {facts.lengthMs, {}, facts.bitrateKbps, facts.title, facts.artist});
}
