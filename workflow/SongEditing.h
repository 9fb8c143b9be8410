// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/SongEdit.h"

#include <QString>

#include <optional>

struct WorkflowContext;

// What the edit dialog of a listed song starts from: the song, the game's
// own version of the chosen track to compare it with (empty when no track is
// chosen), and the edit the song has.
struct SongEditStart {
    QString song;
    QString track;
    SongEdit edit;
};

// "剪辑与循环…" on the MP3 list: the current row's song and what its dialog
// shows; none, after telling the user, when no row is chosen.
std::optional<SongEditStart> StartEditingSong(const WorkflowContext& context);
// The edit the dialog ended with, kept for the song: replacing a track with
// it writes the song so, and its row's tip says what the edit does. No edit
// forgets it.
void KeepSongEdit(const WorkflowContext& context, const QString& song, const SongEdit& edit);
// The edit kept for `song`; none when it has none.
SongEdit SongEditOf(const WorkflowContext& context, const QString& song);
