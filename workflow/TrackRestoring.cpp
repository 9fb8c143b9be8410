// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/TrackRestoring.h"

#include "platform/AudioService.h"
#include "platform/UserInterfaceService.h"
#include "workflow/GameTrack.h"
#include "workflow/GlobalTexts.h"
#include "workflow/OriginalsStore.h"
#include "workflow/TrackReplacement.h"
#include "workflow/WindowControls.h"
#include "workflow/WorkSession.h"
#include "workflow/WorkflowContext.h"

const QString kRestoredText = QStringLiteral("已还原原始音乐");

namespace {
const QString kRestoredTitle = QStringLiteral("提示");
const QString kFailureTitle = QStringLiteral("出错了兄弟");

void runRestore(const WorkflowContext& context,
                const std::function<OperationOutcome(TrackOperations&, JobProgress&)>& restore) {
    if (context.session.busy)
        return;
    context.services.audio.stop(); // the track may be the one playing
    TrackOperations operations(context.services.copier, context.services.inspector,
                               context.originals);
    const OperationOutcome outcome =
        RunTrackWork(context, [&](JobProgress& job) { return restore(operations, job); });
    UserInterfaceService& ui = context.services.ui;
    if (outcome.kind == OperationOutcome::Kind::Done)
        ui.messageBox(kRestoredText, kMessageOk, kRestoredTitle);
    else if (outcome.kind == OperationOutcome::Kind::Failed)
        ui.messageBox(outcome.failureText, kMessageError, kFailureTitle);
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
    const GameTrack track{gameFolder, MusicFolderPath(context.services.files, gameFolder),
                          context.controls.chosenTrack()};
    runRestore(context, [track](TrackOperations& operations, JobProgress& job) {
        return operations.restore(track, job);
    });
}

void RestoreAllTracks(const WorkflowContext& context) {
    if (!CanRestoreAnyTrack(context))
        return;
    const QString gameFolder = context.globals.GameFolder;
    const QString musicFolder = MusicFolderPath(context.services.files, gameFolder);
    runRestore(context, [gameFolder, musicFolder](TrackOperations& operations, JobProgress& job) {
        return operations.restoreAll(gameFolder, musicFolder, job);
    });
}
