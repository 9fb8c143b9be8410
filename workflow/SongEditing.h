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
// forgets it. Kept in the data folder too, by `sha256`, the song's digest
// (or the one the loudness measuring took, when that is empty), so that it
// follows the song's bytes to another path and into later runs; the user is
// told when it cannot be.
void KeepSongEdit(const WorkflowContext& context, const QString& song, const SongEdit& edit,
                  const QString& sha256 = {});
// The edit kept for `song`: the one given in this window, or the one the
// data folder keeps for its bytes when their digest is known without reading
// the song (the loudness measuring took it); none otherwise.
SongEdit SongEditOf(const WorkflowContext& context, const QString& song);
// Whether SongEditOf knows `song`'s edit for sure, none included; when not,
// SongEditKeptFor can read it.
bool SongEditKnown(const WorkflowContext& context, const QString& song);
// The edit `editsFolder` keeps for the bytes of `song`, hashing them: for
// work on another thread (it touches no window state). None when the song
// cannot be read or has none.
SongEdit SongEditKeptFor(const QString& editsFolder, const QString& song);
// The folder the window's edits are kept in.
QString SongEditsFolder(const WorkflowContext& context);
