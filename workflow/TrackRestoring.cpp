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
using Restored = TrackOperations::Restored;

// `restore` is told whether to write over a track that changed since it was
// replaced; the first time it is not, and when that is why it refused, the
// user is asked (keeping what is there is the default).
void runRestore(const WorkflowContext& context, const QString& changedTrack,
                const std::function<Result(TrackOperations&, JobProgress&, Restored&,
                                           bool overwrite)>& restore) {
    if (context.session.busy)
        return;
    context.services.audio.stop(); // the track may be the one playing
    TrackOperations operations(context.services.copier, context.services.inspector,
                               context.originals);
    Restored how = Restored::Written;
    UserInterfaceService& ui = context.services.ui;
    Result outcome = RunTrackWork(
        context, [&](JobProgress& job) { return restore(operations, job, how, false); });
    if (outcome.failure == Failure::TrackChanged) {
        // Asked while the work still counts as under way, so nothing else
        // starts between the question and its answer.
        if (!ui.confirm(Texts::confirmOverwriteChanged(changedTrack), Texts::kNoticeTitle)) {
            EndTrackWork(context);
            return;
        }
        outcome = RunTrackWork(
            context, [&](JobProgress& job) { return restore(operations, job, how, true); });
    }
    if (outcome.ok()) {
        const QString text = how == Restored::AlreadyTheGames ? Texts::kAlreadyTheGames
                             : how == Restored::NothingKept   ? Texts::kNothingToRestore
                             : how == Restored::NotReplaced   ? Texts::kNotReplaced
                                                              : Texts::kRestored;
        ui.messageBox(text, MessageKind::Notice, Texts::kNoticeTitle);
    } else if (!outcome.cancelled()) {
        ui.messageBox(Texts::restoreFailure(outcome), MessageKind::Error, Texts::kRefusalTitle);
    }
    EndTrackWork(context);
}
} // namespace

// A track restored already keeps its older versions until they are forgotten:
// nothing of Tessaroon's is there to take back, only to forget.
bool CanRestoreChosenTrack(const WorkflowContext& context) {
    const QString track = context.controls.chosenTrack();
    if (context.session.busy || track.isEmpty())
        return false;
    const std::optional<KeptTrack> kept =
        context.originals.keptTrack(context.globals.GameFolder, track);
    return kept && kept->hasReplacement();
}

bool CanRestoreAnyTrack(const WorkflowContext& context) {
    if (context.session.busy)
        return false;
    for (const KeptTrack& kept : context.originals.keptTracks(context.globals.GameFolder))
        if (kept.hasReplacement())
            return true;
    return false;
}

bool CanForgetChosenTrack(const WorkflowContext& context) {
    const QString track = context.controls.chosenTrack();
    return !context.session.busy && !track.isEmpty() &&
           context.originals.keptTrack(context.globals.GameFolder, track).has_value();
}

void RestoreChosenTrack(const WorkflowContext& context) {
    if (!CanRestoreChosenTrack(context))
        return;
    const QString gameFolder = context.globals.GameFolder;
    const GameTrack track{gameFolder, Game::musicFolderPath(context.services.files, gameFolder),
                          context.controls.chosenTrack()};
    runRestore(context, track.name,
               [track](TrackOperations& operations, JobProgress& job, Restored& how,
                       bool overwrite) { return operations.restore(track, job, how, overwrite); });
}

void RestoreAllTracks(const WorkflowContext& context) {
    if (!CanRestoreAnyTrack(context))
        return;
    const QString gameFolder = context.globals.GameFolder;
    const QString musicFolder = Game::musicFolderPath(context.services.files, gameFolder);
    // Tracks that changed since they were replaced are left and named; each
    // can then be restored on its own, with the question.
    runRestore(context, {},
               [gameFolder, musicFolder](TrackOperations& operations, JobProgress& job,
                                         Restored& how, bool overwrite) {
                   return operations.restoreAll(gameFolder, musicFolder, job, how, overwrite);
               });
}

void ForgetChosenTrack(const WorkflowContext& context) {
    if (!CanForgetChosenTrack(context))
        return;
    const QString name = context.controls.chosenTrack();
    UserInterfaceService& ui = context.services.ui;
    if (!ui.confirm(Texts::confirmForget(name), Texts::kNoticeTitle))
        return;
    if (const Result forgotten = context.originals.forget(context.globals.GameFolder, name);
        !forgotten.ok())
        ui.messageBox(Texts::reason(forgotten), MessageKind::Error, Texts::kRefusalTitle);
    else
        ui.messageBox(Texts::kForgotten, MessageKind::Notice, Texts::kNoticeTitle);
    ShowReplacedTracks(context);
}
