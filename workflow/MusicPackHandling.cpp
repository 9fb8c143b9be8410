// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/MusicPackHandling.h"

#include "core/BackgroundJob.h"
#include "platform/AudioService.h"
#include "platform/PreferenceStore.h"
#include "platform/UserInterfaceService.h"
#include "session/MusicPacks.h"
#include "session/Texts.h"
#include "workflow/ProgramGlobals.h"
#include "workflow/TrackWork.h"
#include "workflow/WindowControls.h"
#include "workflow/WindowState.h"
#include "workflow/WorkflowContext.h"

#include <atomic>
#include <utility>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>

namespace {
// The summary names this many skipped tracks; a message box holds no more.
constexpr int kSummaryLines = 20;

// Tracks left because the user stopped, or chose to leave those of another
// version, are no error.
bool nothingFailed(const PackApplied& applied) {
    return std::all_of(
        applied.skipped.begin(), applied.skipped.end(), [](const TrackResult& track) {
            return track.result.cancelled() || track.result.failure == Failure::MadeForAnother;
        });
}

// The question before a pack is applied, with its cover beside it where it
// has one: nothing when the user cancels, else whether tracks seen to be
// other than the pack was made for are written too (they are left unless
// the user says otherwise; the others are read through as they go).
std::optional<bool> askToApply(UserInterfaceService& ui, const PackPlan& plan) {
    const QString question = Texts::packQuestion(plan);
    const auto ask = [&](const QStringList& answers) {
        return plan.cover.isEmpty()
                   ? ui.ask(question, Texts::kApplyPackTitle, answers)
                   : ui.askWithPicture(question, Texts::kApplyPackTitle, answers, plan.cover);
    };
    if (!plan.madeForAnother().isEmpty()) {
        const int answer =
            ask({Texts::kSkipDifferent, Texts::kApplyDifferentToo, Texts::kCancelAnswer});
        if (answer != 0 && answer != 1)
            return std::nullopt;
        return answer == 1;
    }
    if (plan.cover.isEmpty())
        return ui.confirm(question, Texts::kApplyPackTitle) ? std::optional(false) : std::nullopt;
    return ask({Texts::kApplyPackAnswer, Texts::kCancelAnswer}) == 0 ? std::optional(false)
                                                                     : std::nullopt;
}
} // namespace

// Only a game with a replaced track has anything to put in a pack: asking
// for a file name first and refusing after would waste the user's time.
bool CanSaveMusicPack(const WorkflowContext& context) {
    return !context.state.busy && !context.globals.GameFolder.isEmpty() &&
           CurrentGame(context).canRestoreAny();
}

void SaveMusicPack(const WorkflowContext& context) {
    if (!CanSaveMusicPack(context))
        return;
    UserInterfaceService& ui = context.services.ui;
    GameSession game = CurrentGame(context);
    const QString gameName = QDir(game.folder()).dirName();
    QString path = ui.chooseFileToSave(Texts::kSavePackTitle,
                                       QDir::home().filePath(gameName + QStringLiteral(".zip")),
                                       Texts::kPackFilter);
    if (path.isEmpty())
        return;
    // A name typed without an ending still makes a zip file others recognise.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".zip");
    // What the pack says of itself: its title (the file's name unless told),
    // and who made it and its version, as the last pack saved said.
    PreferenceStore& preferences = context.services.preferences;
    const std::optional<QStringList> credits = ui.askTexts(
        Texts::kPackHeadingQuestion, Texts::kSavePackTitle,
        {Texts::kPackTitleLabel, Texts::kPackAuthorLabel, Texts::kPackVersionLabel},
        {QFileInfo(path).completeBaseName(), preferences.packAuthor(), preferences.packVersion()});
    if (!credits)
        return;
    const PackHeading heading{.title = credits->value(0).trimmed().isEmpty()
                                           ? QFileInfo(path).completeBaseName()
                                           : credits->value(0).trimmed(),
                              .author = credits->value(1).trimmed(),
                              .version = credits->value(2).trimmed()};
    preferences.rememberPackCredits(heading.author, heading.version);
    PackSaved saved;
    const Result outcome = RunTrackWork(context, [&](JobProgress& job) {
        return MusicPacks::save(game, path, heading, job, saved, &context.state.loudness);
    });
    if (outcome.ok())
        ui.messageBox(Texts::packSaved(path, saved), MessageKind::Notice, Texts::kNoticeTitle);
    else if (!outcome.cancelled())
        ui.messageBox(Texts::reason(outcome), MessageKind::Error, Texts::kErrorTitle);
    EndTrackWork(context);
}

bool CanApplyMusicPack(const WorkflowContext& context) {
    return !context.state.busy && !context.globals.GameFolder.isEmpty();
}

void ApplyMusicPack(const WorkflowContext& context) {
    if (!CanApplyMusicPack(context))
        return;
    UserInterfaceService& ui = context.services.ui;
    const QString path = ui.chooseFileToOpen(Texts::kApplyPackTitle, Texts::kPackFilter);
    if (path.isEmpty())
        return;
    GameSession game = CurrentGame(context);
    PackPlan plan;
    if (const Result opened = MusicPacks::open(game, path, plan); !opened.ok()) {
        ui.messageBox(Texts::reason(opened), MessageKind::Error, Texts::kErrorTitle);
        return;
    }
    if (plan.steps.isEmpty() && plan.pools.isEmpty()) {
        ui.messageBox(Texts::kNoPackSongsForGame, MessageKind::Notice, Texts::kNoticeTitle);
        return;
    }
    const std::optional<bool> evenIfDifferent = askToApply(ui, plan);
    if (!evenIfDifferent)
        return;
    plan.evenIfDifferent = *evenIfDifferent;
    context.services.audio.stop(); // a track may be the one playing

    std::atomic<bool> stopAfterTrack{false};
    PackApplied applied;
    ui.showWorkNote(Texts::kApplyingPack, Texts::kApplyPackTitle);
    // The job, for the note to say which song is under way.
    std::atomic<const JobProgress*> running{nullptr};
    std::pair<int, int> said{0, 0};
    const Result outcome = RunTrackWork(
        context,
        [&](JobProgress& job) {
            running = &job;
            return MusicPacks::apply(
                game, plan, job, &context.state.loudness,
                [&stopAfterTrack] { return stopAfterTrack.load(); }, applied);
        },
        [&] {
            if (ui.workNoteCancelled())
                stopAfterTrack = true;
            // RunTrackWork keeps the job until it returns, after the last turn.
            if (const JobProgress* job = running.load()) {
                const std::pair<int, int> part = job->partUnderWay();
                if (part.second > 0 && part != said && !stopAfterTrack) {
                    said = part;
                    ui.showWorkNote(Texts::applyingPackSong(part.first, part.second),
                                    Texts::kApplyPackTitle);
                }
            }
        });
    ui.closeWorkNote();
    // Closing the window stops the work and nobody is there to tell.
    if (!context.state.closeRequested) {
        if (!outcome.ok())
            ui.messageBox(Texts::reason(outcome), MessageKind::Error, Texts::kErrorTitle);
        else
            // Tracks left because the user stopped, or chose to, are no error.
            ui.messageBox(Texts::packSummary(applied, kSummaryLines),
                          nothingFailed(applied) ? MessageKind::Notice : MessageKind::Error,
                          nothingFailed(applied) ? Texts::kNoticeTitle : Texts::kErrorTitle);
    }
    EndTrackWork(context);
}
