// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/TrackReplacement.h"

#include "platform/AudioService.h"
#include "platform/PreferenceStore.h"
#include "platform/UserInterfaceService.h"
#include "session/Texts.h"
#include "workflow/ProgramGlobals.h"
#include "workflow/SongEditing.h"
#include "workflow/TrackWork.h"
#include "workflow/WindowControls.h"
#include "workflow/WindowState.h"
#include "workflow/WorkflowContext.h"

void ReplaceTrack(const WorkflowContext& context) {
    // One replacement at a time: the controls are disabled meanwhile, and a
    // call that still gets here (a queued click) starts nothing.
    if (context.state.busy)
        return;
    const ProgramGlobals& globals = context.globals;
    WindowControls& controls = context.controls;
    UserInterfaceService& ui = context.services.ui;

    context.services.audio.stop();

    const int row = controls.currentMp3Row();
    if (row < 0) {
        ui.messageBox(Texts::kNoRow, MessageKind::Error, Texts::kRefusalTitle);
        return;
    }
    // Without a game folder the target would be relative to wherever the
    // program was started; without a track it would be the music folder itself.
    if (globals.GameFolder.isEmpty()) {
        ui.messageBox(Texts::kNoGameFolder, MessageKind::Error, Texts::kRefusalTitle);
        return;
    }
    const QString trackName = controls.chosenTrack();
    if (trackName.isEmpty()) {
        ui.messageBox(Texts::kNoTrack, MessageKind::Error, Texts::kRefusalTitle);
        return;
    }

    GameSession game = CurrentGame(context);
    const QString source = controls.mp3RowText(row);
    ReplaceOptions options{.matchLoudness = context.services.preferences.matchLoudness(),
                           .loudness = &context.state.loudness,
                           .edit = SongEditOf(context, source)};
    // An MP3 of another rate or channel count than the track would play too
    // fast or too slow in some games: the user decides before anything is
    // written. Other formats are always converted, without asking.
    // An edited song is rendered in the track's format whatever it is: nothing to ask.
    const SongForTrack fit = game.fitSong(trackName, source);
    if (fit.mismatchedMp3() && options.edit.isNone()) {
        const int answer =
            ui.ask(Texts::convertQuestion(fit.fit.song, fit.target), Texts::kConvertTitle,
                   {Texts::kConvertAnswer, Texts::kWriteAsIsAnswer, Texts::kCancelAnswer});
        if (answer != 0 && answer != 1)
            return;
        options.fitMismatched = answer == 0;
    }
    // What was worked out for the question is not worked out again.
    options.fitted = &fit;
    ReplaceReport report;
    // An edit the data folder keeps for the song's bytes, when they were not
    // hashed yet, is looked up beside the window.
    const bool editKnown = SongEditKnown(context, source);
    const QString editsFolder = SongEditsFolder(context);
    const Result outcome = RunTrackWork(context, [&](JobProgress& job) {
        if (!editKnown)
            options.edit = SongEditKeptFor(editsFolder, source);
        return game.replace(trackName, source, job, options, &report);
    });

    if (outcome.ok()) {
        const QStringList details = Texts::replaceDetails(report);
        ui.messageBox(details.isEmpty() ? Texts::kReplaced
                                        : Texts::kReplaced + u'\n' + details.join(u'\n'),
                      MessageKind::Notice, Texts::kNoticeTitle);
    } else if (!outcome.cancelled())
        ui.messageBox(Texts::replaceFailure(outcome), MessageKind::Error, Texts::kRefusalTitle);
    // Cancelled: the window is closing and nobody is there to tell.
    EndTrackWork(context, trackName);
}
