// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/TrackReplacement.h"

#include "platform/AudioService.h"
#include "platform/PreferenceStore.h"
#include "platform/UserInterfaceService.h"
#include "session/Texts.h"
#include "workflow/GlobalTexts.h"
#include "workflow/TrackWork.h"
#include "workflow/WindowControls.h"
#include "workflow/WorkSession.h"
#include "workflow/WorkflowContext.h"

void ReplaceTrack(const WorkflowContext& context) {
    // One replacement at a time: the controls are disabled meanwhile, and a
    // call that still gets here (a queued click) starts nothing.
    if (context.session.busy)
        return;
    const GlobalTexts& globals = context.globals;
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
    Result replacementKept;
    const Result outcome = RunTrackWork(context, [&](JobProgress& job) {
        return game.replace(
            trackName, source, job,
            {context.services.preferences.matchLoudness(), &context.session.loudness},
            &replacementKept);
    });

    if (outcome.ok() && replacementKept.ok())
        ui.messageBox(Texts::kReplaced, MessageKind::Notice, Texts::kNoticeTitle);
    else if (outcome.ok())
        ui.messageBox(Texts::kReplaced + u'\n' + Texts::replacementNotKept(replacementKept),
                      MessageKind::Notice, Texts::kNoticeTitle);
    else if (!outcome.cancelled())
        ui.messageBox(Texts::replaceFailure(outcome), MessageKind::Error, Texts::kRefusalTitle);
    // Cancelled: the window is closing and nobody is there to tell.
    EndTrackWork(context);
}
