// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/TrackReapplying.h"

#include "core/Game.h"
#include "core/Texts.h"
#include "core/TrackOperations.h"
#include "core/store/OriginalsStore.h"
#include "platform/AudioService.h"
#include "platform/UserInterfaceService.h"
#include "workflow/GlobalTexts.h"
#include "workflow/TrackWork.h"
#include "workflow/WorkSession.h"
#include "workflow/WorkflowContext.h"

bool CanReapplyOverwrittenTracks(const WorkflowContext& context) {
    const QString& gameFolder = context.globals.GameFolder;
    if (context.session.busy || gameFolder.isEmpty())
        return false;
    const QString music = Game::musicFolderPath(context.services.files, gameFolder);
    for (const KeptTrack& kept : context.originals.keptTracks(gameFolder)) {
        if (!kept.hasReplacement())
            continue;
        const TrackHolds holds = ReconcileTrack(kept, music + kept.trackName).holds;
        if (holds == TrackHolds::Unknown || holds == TrackHolds::KeptVersion)
            return true;
    }
    return false;
}

void ReapplyOverwrittenTracks(const WorkflowContext& context) {
    if (!CanReapplyOverwrittenTracks(context))
        return;
    context.services.audio.stop(); // a track may be the one playing
    const QString gameFolder = context.globals.GameFolder;
    const QString music = Game::musicFolderPath(context.services.files, gameFolder);
    TrackOperations operations(context.services.copier, context.services.inspector,
                               context.originals);
    int count = 0;
    const Result outcome = RunTrackWork(context, [&](JobProgress& job) {
        return operations.reapplyAll(gameFolder, music, job, count);
    });
    UserInterfaceService& ui = context.services.ui;
    if (outcome.ok())
        ui.messageBox(count > 0 ? Texts::kReplaced : Texts::kNothingToReapply, MessageKind::Notice,
                      Texts::kNoticeTitle);
    else if (!outcome.cancelled())
        ui.messageBox(Texts::replaceFailure(outcome), MessageKind::Error, Texts::kRefusalTitle);
    EndTrackWork(context);
}
