// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/LoudnessCache.h"
#include "session/GameSession.h"

#include <QMap>

#include <QStringList>

// Whether a replacement or restore is running, shared by the handlers and the
// window, so only one runs at a time and closing the window can stop it.
struct WorkSession {
    bool busy = false;
    // The window was closed while the work ran: stop it and tell nobody.
    bool closeRequested = false;
    // The game folders whose damaged record the user was told of.
    QStringList toldDamaged;
    // And those whose overwritten replacements the user was told of.
    QStringList toldOverwritten;
    // The marks the drop-down shows, by track name.
    QMap<QString, TrackMark> marks;
    // The loudness of the tracks and songs measured so far.
    LoudnessCache loudness;
};
