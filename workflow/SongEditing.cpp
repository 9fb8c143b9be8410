// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/SongEditing.h"

#include "platform/UserInterfaceService.h"
#include "session/Texts.h"
#include "workflow/ProgramGlobals.h"
#include "workflow/TrackWork.h"
#include "workflow/WindowControls.h"
#include "workflow/WindowState.h"
#include "workflow/WorkflowContext.h"

std::optional<SongEditStart> StartEditingSong(const WorkflowContext& context) {
    const int row = context.controls.currentMp3Row();
    if (row < 0) {
        context.services.ui.messageBox(Texts::kNoRow, MessageKind::Error, Texts::kRefusalTitle);
        return std::nullopt;
    }
    SongEditStart start;
    start.song = context.controls.mp3RowText(row);
    start.edit = SongEditOf(context, start.song);
    // The game's own track, not a replacement it holds: what the song is
    // fitted to.
    const QString track = context.controls.chosenTrack();
    if (!context.globals.GameFolder.isEmpty() && !track.isEmpty())
        start.track = CurrentGame(context).gameLevelSource(track);
    return start;
}

void KeepSongEdit(const WorkflowContext& context, const QString& song, const SongEdit& edit) {
    if (edit.isNone())
        context.state.songEdits.remove(song);
    else
        context.state.songEdits.insert(song, edit);
}

SongEdit SongEditOf(const WorkflowContext& context, const QString& song) {
    return context.state.songEdits.value(song);
}
