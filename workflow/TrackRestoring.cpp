// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/TrackRestoring.h"

#include "core/Game.h"
#include "core/Texts.h"
#include "core/TrackOperations.h"
#include "core/store/OriginalsStore.h"
#include "platform/AudioService.h"
#include "platform/UserInterfaceService.h"
#include "workflow/GlobalTexts.h"
#include "workflow/TrackWork.h"
#include "workflow/WindowControls.h"
#include "workflow/WorkSession.h"
#include "workflow/WorkflowContext.h"

namespace {
void runRestore(const WorkflowContext& context,
                const std::function<Result(TrackOperations&, JobProgress&)>& restore) {
    if (context.session.busy)
        return;
    context.services.audio.stop(); // the track may be the one playing
    TrackOperations operations(context.services.copier, context.services.inspector,
                               context.originals);
    const Result outcome =
        RunTrackWork(context, [&](JobProgress& job) { return restore(operations, job); });
    UserInterfaceService& ui = context.services.ui;
    if (outcome.ok())
        ui.messageBox(Texts::kRestored, MessageKind::Notice, Texts::kNoticeTitle);
    else if (!outcome.cancelled())
        ui.messageBox(Texts::restoreFailure(outcome), MessageKind::Error, Texts::kRefusalTitle);
    EndTrackWork(context);
}
} // namespace

bool CanRestoreChosenTrack(const WorkflowContext& context) {
    const QString track = context.controls.chosenTrack();
    return !context.session.busy && !track.isEmpty() &&
           context.originals.keptTrack(context.globals.GameFolder, track).has_value();
}

bool CanRestoreAnyTrack(const WorkflowContext& context) {
    return !context.session.busy &&
           !context.originals.keptTracks(context.globals.GameFolder).isEmpty();
}

void RestoreChosenTrack(const WorkflowContext& context) {
    if (!CanRestoreChosenTrack(context))
        return;
    const QString gameFolder = context.globals.GameFolder;
    const GameTrack track{gameFolder, Game::musicFolderPath(context.services.files, gameFolder),
                          context.controls.chosenTrack()};
    runRestore(context, [track](TrackOperations& operations, JobProgress& job) {
        return operations.restore(track, job);
    });
}

void RestoreAllTracks(const WorkflowContext& context) {
    if (!CanRestoreAnyTrack(context))
        return;
    const QString gameFolder = context.globals.GameFolder;
    const QString musicFolder = Game::musicFolderPath(context.services.files, gameFolder);
    runRestore(context, [gameFolder, musicFolder](TrackOperations& operations, JobProgress& job) {
        return operations.restoreAll(gameFolder, musicFolder, job);
    });
}
