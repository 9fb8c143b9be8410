// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/TrackRestoring.h"

#include "platform/AudioService.h"
#include "platform/UserInterfaceService.h"
#include "session/Texts.h"
#include "workflow/ProgramGlobals.h"
#include "workflow/TrackWork.h"
#include "workflow/WindowControls.h"
#include "workflow/WindowState.h"
#include "workflow/WorkflowContext.h"

namespace {
using Restored = GameSession::Restored;

// `restore` is told whether to write over a track that changed since it was
// replaced; the first time it is not, and when that is why it refused, the
// user is asked (keeping what is there is the default).
void runRestore(
    const WorkflowContext& context, const QString& changedTrack,
    const std::function<Result(GameSession&, JobProgress&, Restored&, bool overwrite)>& restore) {
    if (context.state.busy)
        return;
    context.services.audio.stop(); // the track may be the one playing
    GameSession game = CurrentGame(context);
    Restored how = Restored::Written;
    UserInterfaceService& ui = context.services.ui;
    Result outcome =
        RunTrackWork(context, [&](JobProgress& job) { return restore(game, job, how, false); });
    if (outcome.failure == Failure::TrackChanged) {
        // Asked while the work still counts as under way, so nothing else
        // starts between the question and its answer.
        if (!ui.confirm(Texts::confirmOverwriteChanged(changedTrack), Texts::kNoticeTitle)) {
            EndTrackWork(context);
            return;
        }
        outcome =
            RunTrackWork(context, [&](JobProgress& job) { return restore(game, job, how, true); });
    }
    if (outcome.ok()) {
        ui.messageBox(Texts::restored(how), MessageKind::Notice, Texts::kNoticeTitle);
    } else if (!outcome.cancelled()) {
        ui.messageBox(Texts::restoreFailure(outcome), MessageKind::Error, Texts::kRefusalTitle);
    }
    EndTrackWork(context);
}
} // namespace

bool CanRestoreChosenTrack(const WorkflowContext& context) {
    return !context.state.busy && CurrentGame(context).canRestore(context.controls.chosenTrack());
}

bool CanRestoreAnyTrack(const WorkflowContext& context) {
    return !context.state.busy && CurrentGame(context).canRestoreAny();
}

bool CanForgetChosenTrack(const WorkflowContext& context) {
    return !context.state.busy && CurrentGame(context).canForget(context.controls.chosenTrack());
}

void RestoreChosenTrack(const WorkflowContext& context) {
    if (!CanRestoreChosenTrack(context))
        return;
    const QString track = context.controls.chosenTrack();
    runRestore(context, track,
               [track](GameSession& game, JobProgress& job, Restored& how, bool overwrite) {
                   return game.restore(track, job, how, overwrite);
               });
}

void RestoreAllTracks(const WorkflowContext& context) {
    if (!CanRestoreAnyTrack(context))
        return;
    // Tracks that changed since they were replaced are left and named; each
    // can then be restored on its own, with the question.
    runRestore(context, {}, [](GameSession& game, JobProgress& job, Restored& how, bool overwrite) {
        return game.restoreAll(job, how, overwrite);
    });
}

void ForgetChosenTrack(const WorkflowContext& context) {
    if (!CanForgetChosenTrack(context))
        return;
    const QString name = context.controls.chosenTrack();
    UserInterfaceService& ui = context.services.ui;
    if (!ui.confirm(Texts::confirmForget(name, context.state.pools.value(name)),
                    Texts::kNoticeTitle))
        return;
    if (const Result forgotten = CurrentGame(context).forget(name); !forgotten.ok())
        ui.messageBox(Texts::reason(forgotten), MessageKind::Error, Texts::kRefusalTitle);
    else
        ui.messageBox(Texts::kForgotten, MessageKind::Notice, Texts::kNoticeTitle);
    ShowReplacedTracks(context);
}
