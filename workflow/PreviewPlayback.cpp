// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/PreviewPlayback.h"

#include "core/Game.h"
#include "core/PathText.h"
#include "platform/AudioService.h"
#include "workflow/ProgramGlobals.h"
#include "workflow/WindowControls.h"
#include "workflow/WindowState.h"
#include "workflow/WorkflowContext.h"

// None of these checks its input: a path that does not play simply stays
// silent, which is all a preview needs.

void PreviewGameTrack(const WorkflowContext& context) {
    if (context.state.busy) // playback stays stopped while a track is written
        return;
    const QChar separator = PathSeparator();
    // The folder already ends in a separator; the doubled one names the same file.
    const QString& folder = context.globals.GameFolder;
    const QString track = folder + separator +
                          Game::musicFolderName(context.services.files, folder) + separator +
                          context.controls.chosenTrack();
    context.services.audio.play(track, kPreviewPlayCount);
}

void PreviewListedMp3(const WorkflowContext& context) {
    if (context.state.busy)
        return;
    const int row = context.controls.currentMp3Row();
    context.services.audio.play(context.controls.mp3RowText(row), kPreviewPlayCount);
}

void StopPreview(const WorkflowContext& context) {
    context.services.audio.stop();
}
