// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/LoudnessCache.h"
#include "core/SongEdit.h"
#include "session/GameSession.h"

#include <QHash>
#include <QMap>
#include <QStringList>

#include <optional>

// What the window's handlers keep while the window is open, owned by the
// window: whether work runs (so only one runs at a time, and closing the
// window can stop it), the accepted game's session, what the user was told,
// and what was measured. The game folder and the MP3 folder themselves are
// the program's globals (ProgramGlobals), which outlive the window.
struct WindowState {
    bool busy = false;
    // The window was closed while the work ran: stop it and tell nobody.
    bool closeRequested = false;
    // The session of the game folder last accepted, made once per accepted
    // folder (see CurrentGame).
    std::optional<GameSession> game;
    // The game folders whose damaged record the user was told of.
    QStringList toldDamaged;
    // And those whose overwritten replacements the user was told of.
    QStringList toldOverwritten;
    // The marks the drop-down shows, by track name.
    QMap<QString, TrackMark> marks;
    // The tracks with a pool of songs, and how many songs each has.
    QMap<QString, int> pools;
    // How long each pool song plays, by its digest, read once: the pool's
    // dialog lists them anew after every change.
    QHash<QString, std::optional<double>> poolSongSeconds;
    // The loudness of the tracks and songs measured so far.
    LoudnessCache loudness;
    // How each listed song is to be cut, faded, looped and filled, by its
    // path, as its edit dialog left it.
    QHash<QString, SongEdit> songEdits;
};
