// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/TrackWork.h"

#include "core/BackgroundJob.h"
#include "platform/UserInterfaceService.h"
#include "session/Texts.h"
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
                    const std::function<Result(JobProgress&)>& operation,
                    const std::function<void()>& eachTurn) {
    context.session.busy = true;
    context.controls.setWorking(true);
    const Result outcome = RunJobWhileWaiting<Result>(
        operation,
        [&context, &eachTurn](std::int64_t total, std::int64_t copied) {
            const Progress progress = ReportCopyProgress(context, total, copied);
            if (eachTurn)
                eachTurn();
            return progress;
        },
        [&context, &eachTurn] {
            context.services.ui.processPendingEvents();
            if (eachTurn)
                eachTurn();
            // Closing before the copy started stops the work as well.
            return context.session.closeRequested ? Progress::Stop : Progress::Continue;
        });
    context.controls.setProgress(0);
    return outcome;
}

void EndTrackWork(const WorkflowContext& context, const QString& touchedTrack) {
    if (touchedTrack.isEmpty())
        ShowReplacedTracks(context);
    else
        ShowReplacedTrack(context, touchedTrack);
    context.controls.setWorking(false);
    context.session.busy = false;
}

GameSession CurrentGame(const WorkflowContext& context) {
    GameSession game({context.services.files, context.services.copier, context.services.inspector,
                      context.originals});
    game.resume(context.globals.GameFolder);
    return game;
}

void ShowReplacedTracks(const WorkflowContext& context) {
    const QString& gameFolder = context.globals.GameFolder;
    if (gameFolder.isEmpty()) {
        context.session.marks.clear();
        context.controls.markTracks({}, {});
        return;
    }
    const SettledGame settled = CurrentGame(context).settle();
    context.session.marks = settled.marks;
    const QStringList overwritten = settled.marked(TrackMark::Overwritten);
    context.controls.markTracks(settled.marked(TrackMark::Replaced), overwritten);

    // Told once for each folder while the program runs, not at every refresh.
    UserInterfaceService& ui = context.services.ui;
    if (settled.adopted)
        ui.messageBox(Texts::kAdoptedMovedGame, MessageKind::Notice, Texts::kNoticeTitle);
    if (!overwritten.isEmpty() && !context.session.toldOverwritten.contains(gameFolder)) {
        context.session.toldOverwritten << gameFolder;
        ui.messageBox(Texts::overwrittenTracks(int(overwritten.size())), MessageKind::Notice,
                      Texts::kNoticeTitle);
    }
    if (!settled.result.ok() && !context.session.toldDamaged.contains(gameFolder)) {
        context.session.toldDamaged << gameFolder;
        ui.messageBox(Texts::reason(settled.result), MessageKind::Error, Texts::kErrorTitle);
    }
}

void ShowReplacedTrack(const WorkflowContext& context, const QString& trackName) {
    QMap<QString, TrackMark>& marks = context.session.marks;
    if (const TrackMark mark = CurrentGame(context).markOf(trackName); mark != TrackMark::None)
        marks.insert(trackName, mark);
    else
        marks.remove(trackName);
    QStringList replaced;
    QStringList overwritten;
    for (auto it = marks.cbegin(); it != marks.cend(); ++it)
        (it.value() == TrackMark::Replaced ? replaced : overwritten) << it.key();
    context.controls.markTracks(replaced, overwritten);
}
