// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/TrackWork.h"

#include "core/BackgroundJob.h"
#include "platform/UserInterfaceService.h"
#include "session/Texts.h"
#include "workflow/ProgramGlobals.h"
#include "workflow/WindowControls.h"
#include "workflow/WindowState.h"
#include "workflow/WorkflowContext.h"

// Runs long track operations while the window keeps handling events, and keeps the session and the
// shown marks in step with the game. A caller uses RunTrackWork, more than once if it has to ask
// something in between, tells the user the result and then calls EndTrackWork. Progress reports
// and idle turns both handle pending events and ask the work to stop once closing is requested.
// CurrentGame gives out the one session in the window's state, made on first use and moved along
// when the game folder differs.
Progress ReportCopyProgress(const WorkflowContext& context, std::int64_t total,
                            std::int64_t transferred) {
    context.controls.setProgress(ProgressPosition(total, transferred));
    context.services.ui.processPendingEvents();
    // Read after the events were handled, so a close requested in this very turn already stops the
    // work.
    return context.state.closeRequested ? Progress::Stop : Progress::Continue;
}

Result RunTrackWork(const WorkflowContext& context,
                    const std::function<Result(JobProgress&)>& operation,
                    const std::function<void()>& eachTurn) {
    // Set before events are handled, or a click during the wait could start a second piece of
    // work. It stays set on return, which lets a caller ask a question and run again; EndTrackWork
    // clears it.
    context.state.busy = true;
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
            return context.state.closeRequested ? Progress::Stop : Progress::Continue;
        });
    context.controls.setProgress(0);
    return outcome;
}

void EndTrackWork(const WorkflowContext& context, const QString& touchedTrack) {
    if (touchedTrack.isEmpty())
        ShowReplacedTracks(context);
    else
        ShowReplacedTrack(context, touchedTrack);
    // The refresh above may show messages, so the window is freed only after it.
    context.controls.setWorking(false);
    context.state.busy = false;
}

GameSession& CurrentGame(const WorkflowContext& context) {
    std::optional<GameSession>& game = context.state.game;
    if (!game)
        game.emplace(GameServices{context.services.files, context.services.copier,
                                  context.services.inspector, context.originals});
    // The folder is set by the folder's handler, which keeps its session; one
    // set another way (as a test sets it) is followed here.
    if (game->folder() != context.globals.GameFolder)
        game->resume(context.globals.GameFolder);
    return *game;
}

void KeepCurrentGame(const WorkflowContext& context, const GameSession& game) {
    // `game` must not be the session held in the state itself: emplace destroys that one before it
    // copies.
    context.state.game.emplace(game);
}

void ShowReplacedTracks(const WorkflowContext& context) {
    const QString& gameFolder = context.globals.GameFolder;
    if (gameFolder.isEmpty()) {
        context.state.marks.clear();
        context.state.pools.clear();
        context.controls.markTracks({}, {});
        return;
    }
    const SettledGame settled = CurrentGame(context).settle();
    // Taken over even when the result is a failure, which is only told further down.
    context.state.marks = settled.marks;
    context.state.pools = settled.pools;
    const QStringList overwritten = settled.marked(TrackMark::Overwritten);
    context.controls.markTracks(settled.marked(TrackMark::Replaced), overwritten);

    // Told once for each folder while the program runs, not at every refresh.
    UserInterfaceService& ui = context.services.ui;
    if (settled.adopted)
        ui.messageBox(Texts::kAdoptedMovedGame, MessageKind::Notice, Texts::kNoticeTitle);
    if (!overwritten.isEmpty() && !context.state.toldOverwritten.contains(gameFolder)) {
        // Noted before the message is shown, so a refresh while it is up does not tell it again.
        context.state.toldOverwritten << gameFolder;
        ui.messageBox(Texts::overwrittenTracks(int(overwritten.size())), MessageKind::Notice,
                      Texts::kNoticeTitle);
    }
    if (!settled.result.ok() && !context.state.toldDamaged.contains(gameFolder)) {
        context.state.toldDamaged << gameFolder;
        ui.messageBox(Texts::reason(settled.result), MessageKind::Error, Texts::kErrorTitle);
    }
}

void ShowReplacedTrack(const WorkflowContext& context, const QString& trackName) {
    QMap<QString, TrackMark>& marks = context.state.marks;
    if (const TrackMark mark = CurrentGame(context).markOf(trackName); mark != TrackMark::None)
        marks.insert(trackName, mark);
    else
        marks.remove(trackName);
    QStringList replaced;
    QStringList overwritten;
    // Any mark other than Replaced goes to the overwritten list, so a further kind of TrackMark
    // would need its own case here.
    for (auto it = marks.cbegin(); it != marks.cend(); ++it)
        (it.value() == TrackMark::Replaced ? replaced : overwritten) << it.key();
    context.controls.markTracks(replaced, overwritten);
}
