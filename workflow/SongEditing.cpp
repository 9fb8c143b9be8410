// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/SongEditing.h"

#include "core/SongEditStore.h"
#include "core/store/OriginalsStore.h"
#include "platform/UserInterfaceService.h"
#include "session/Texts.h"
#include "workflow/ProgramGlobals.h"
#include "workflow/TrackWork.h"
#include "workflow/WindowControls.h"
#include "workflow/WindowState.h"
#include "workflow/WorkflowContext.h"

// Finds and keeps each song's edit at two levels: a map in the window's state, keyed by path, and
// a store keyed by the digest of the song's bytes. A lookup tries the map first, then the store
// when the loudness measuring already has the digest, and copies the store's answer into the map.
// A song with neither stays out of the map, which tells callers to have it hashed by
// SongEditKeptFor during their work.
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

void KeepSongEdit(const WorkflowContext& context, const QString& song, const SongEdit& edit,
                  const QString& sha256) {
    // Entered before the digest is looked at, so the edit holds in this window even when the store
    // cannot take it.
    context.state.songEdits.insert(song, edit);
    const QString digest = sha256.isEmpty() ? context.state.loudness.knownDigest(song) : sha256;
    if (digest.isEmpty())
        return; // kept for this window only: its bytes were never read
    if (const Result kept = SongEditStore(SongEditsFolder(context)).keep(digest, edit); !kept.ok())
        context.services.ui.messageBox(Texts::songEditNotKept(kept), MessageKind::Error,
                                       Texts::kRefusalTitle);
}

SongEdit SongEditOf(const WorkflowContext& context, const QString& song) {
    if (const auto known = context.state.songEdits.constFind(song);
        known != context.state.songEdits.cend())
        return *known;
    const QString digest = context.state.loudness.knownDigest(song);
    if (digest.isEmpty())
        return {};
    // Found or not, known for this path from now on.
    const SongEdit kept = SongEditStore(SongEditsFolder(context)).find(digest).value_or(SongEdit{});
    context.state.songEdits.insert(song, kept);
    return kept;
}

bool SongEditKnown(const WorkflowContext& context, const QString& song) {
    // Called for its side effect: it fills the map when the digest is known, so the test below
    // fails only for a song with neither an entry nor a digest.
    SongEditOf(context, song);
    return context.state.songEdits.contains(song);
}

SongEdit SongEditKeptFor(const QString& editsFolder, const QString& song) {
    return SongEditStore(editsFolder).findForSong(song).value_or(SongEdit{});
}

QString SongEditsFolder(const WorkflowContext& context) {
    return SongEditStore::folderBeside(context.originals.root());
}
