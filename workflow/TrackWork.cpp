// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/TrackWork.h"

#include "core/BackgroundJob.h"
#include "core/Game.h"
#include "core/Texts.h"
#include "core/store/OriginalsStore.h"
#include "platform/UserInterfaceService.h"
#include "workflow/GlobalTexts.h"
#include "workflow/WindowControls.h"
#include "workflow/WorkSession.h"
#include "workflow/WorkflowContext.h"

Progress ReportCopyProgress(const WorkflowContext& context, std::int64_t total,
                            std::int64_t transferred) {
    context.controls.setProgress(ProgressPosition(total, transferred));
    context.services.ui.processPendingEvents();
    return context.session.closeRequested ? Progress::Stop : Progress::Continue;
}

Result RunTrackWork(const WorkflowContext& context,
                    const std::function<Result(JobProgress&)>& operation) {
    context.session.busy = true;
    context.controls.setWorking(true);
    const Result outcome = RunJobWhileWaiting<Result>(
        operation,
        [&context](std::int64_t total, std::int64_t copied) {
            return ReportCopyProgress(context, total, copied);
        },
        [&context] {
            context.services.ui.processPendingEvents();
            // Closing before the copy started stops the work as well.
            return context.session.closeRequested ? Progress::Stop : Progress::Continue;
        });
    context.controls.setProgress(0);
    return outcome;
}

void EndTrackWork(const WorkflowContext& context) {
    ShowReplacedTracks(context);
    context.controls.setWorking(false);
    context.session.busy = false;
}

void ShowReplacedTracks(const WorkflowContext& context) {
    const QString& gameFolder = context.globals.GameFolder;
    QStringList names;
    QStringList overwritten;
    if (gameFolder.isEmpty()) {
        context.controls.markTracks(names, overwritten);
        return;
    }
    QList<OriginalsStore::KeptTrackNow> kept;
    bool adopted = false;
    const Result settled = context.originals.settle(
        gameFolder, Game::musicFolderPath(context.services.files, gameFolder), kept, adopted);
    for (const OriginalsStore::KeptTrackNow& track : kept) {
        if (track.now == OriginalsStore::TrackNow::Replaced)
            names << track.trackName;
        else if (track.overwritten())
            overwritten << track.trackName;
    }
    context.controls.markTracks(names, overwritten);

    // Told once for each folder while the program runs, not at every refresh.
    UserInterfaceService& ui = context.services.ui;
    if (adopted)
        ui.messageBox(Texts::kAdoptedMovedGame, MessageKind::Notice, Texts::kNoticeTitle);
    if (!overwritten.isEmpty() && !context.session.toldOverwritten.contains(gameFolder)) {
        context.session.toldOverwritten << gameFolder;
        ui.messageBox(Texts::overwrittenTracks(int(overwritten.size())), MessageKind::Notice,
                      Texts::kNoticeTitle);
    }
    if (!settled.ok() && !context.session.toldDamaged.contains(gameFolder)) {
        context.session.toldDamaged << gameFolder;
        ui.messageBox(Texts::reason(settled), MessageKind::Error, Texts::kErrorTitle);
    }
}
