// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/GameFolderSelection.h"

#include "core/GameFolderSuggestion.h"
#include "core/PathText.h"
#include "platform/FileService.h"
#include "platform/PreferenceStore.h"
#include "platform/UserInterfaceService.h"
#include "session/Texts.h"
#include "workflow/ProgramGlobals.h"
#include "workflow/TrackWork.h"
#include "workflow/UnlistableNotice.h"
#include "workflow/WindowControls.h"
#include "workflow/WindowState.h"
#include "workflow/WorkflowContext.h"

#include <QDir>

void ChooseGameFolder(const WorkflowContext& context) {
    // Nothing starts while a track is being written (see ReplaceTrack).
    if (context.state.busy)
        return;
    ProgramGlobals& globals = context.globals;
    WindowControls& controls = context.controls;
    UserInterfaceService& ui = context.services.ui;
    FileService& files = context.services.files;

    PreferenceStore& preferences = context.services.preferences;
    const QString start =
        GameFolderDialogStart(files, preferences.lastGameFolder(), QDir::homePath());
    controls.setGameFolderText(
        QDir::toNativeSeparators(ui.browseForFolder(Texts::kGameFolderDialogTitle, start)));
    // What the edit box holds is what counts from here on.
    const QString folder = controls.gameFolderText();

    GameSession game = CurrentGame(context);
    const Result check = game.open(folder);
    FileListing listing;
    if (check.failure == Failure::GameFolderEmpty) {
        ui.messageBox(Texts::kEmptyGameFolder, MessageKind::Error, Texts::kErrorTitle);
    } else if (!check.ok()) {
        ui.messageBox(Texts::kWrongGameFolder, MessageKind::Error, Texts::kErrorTitle);
        controls.setGameFolderText(QStringLiteral(""));
    } else {
        // Track names are bare names that are later joined to the newest game
        // folder, so names listed from an earlier folder must go with it.
        controls.clearTracks();
        // The separator goes on before other handlers get a turn, so that none of
        // them joins a file name straight onto the folder's last name.
        globals.GameFolder = game.folder();
        KeepCurrentGame(context, game);
        preferences.rememberGameFolder(folder);
        ui.processPendingEvents();
        // Read here, not on a thread of its own: a thread woken on an idle
        // core reads a folder of thousands of names a third slower than the
        // one that has just been busy, which costs more than the repaint it
        // would overlap.
        listing = game.trackNames();
        controls.appendTracks(listing.names);
        ShowReplacedTracks(context);
    }
    controls.setCurrentTrackIndex(0);
    ReportListingGaps(ui, listing);
}
