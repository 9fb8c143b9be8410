// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/TrackReapplying.h"

#include "platform/AudioService.h"
#include "platform/UserInterfaceService.h"
#include "session/Texts.h"
#include "workflow/ProgramGlobals.h"
#include "workflow/TrackWork.h"
#include "workflow/WindowState.h"
#include "workflow/WorkflowContext.h"

// Writes kept replacements back over overwritten tracks as one piece of track work. The check
// refuses while other work is under way; then playback stops, a copy of the session does the
// writing, and the user is told the result before EndTrackWork frees the window.
bool CanReapplyOverwrittenTracks(const WorkflowContext& context) {
    return !context.state.busy && CurrentGame(context).canReapply();
}

void ReapplyOverwrittenTracks(const WorkflowContext& context) {
    if (!CanReapplyOverwrittenTracks(context))
        return;
    context.services.audio.stop(); // a track may be the one playing
    GameSession game = CurrentGame(context);
    int count = 0;
    const Result outcome =
        RunTrackWork(context, [&](JobProgress& job) { return game.reapply(job, count); });
    UserInterfaceService& ui = context.services.ui;
    // A run can succeed with a count of 0, which gets its own text; a cancelled one says nothing.
    if (outcome.ok())
        ui.messageBox(count > 0 ? Texts::kReplaced : Texts::kNothingToReapply, MessageKind::Notice,
                      Texts::kNoticeTitle);
    else if (!outcome.cancelled())
        ui.messageBox(Texts::replaceFailure(outcome), MessageKind::Error, Texts::kRefusalTitle);
    // No track name is passed, so all marks are refreshed: the run may have changed several
    // tracks.
    EndTrackWork(context);
}
