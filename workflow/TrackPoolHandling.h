// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Failure.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct WorkflowContext;

// One song of a track's pool as its dialog lists it.
struct PoolRow {
    QString sha256;
    QString name;
    QString length;   // "3:05", or "?" when it cannot be read
    QString loudness; // "-14.2 LUFS" when some file of its bytes was measured, else empty
    QString settings; // its edit and options, in words
    bool farFromTrack = false;
    bool lastPicked = false; // the song the last shuffle wrote
};

// What the pool dialog shows of the chosen track.
struct PoolListing {
    Result result; // why the pool could not be read, when it could not
    QString track;
    QString trackLength; // the game's own version's, "2:40", or empty
    QList<PoolRow> rows;
    QStringList recentPicks; // newest first, a line each
};

// The track menu's pool of songs: listing, adding and removing songs, and
// writing another of them over the track at once.
bool CanEditTrackPool(const WorkflowContext& context);
PoolListing ListTrackPool(const WorkflowContext& context, const QString& track);
// Adds the MP3 list's chosen song, or a file the user picks (`fromFile`),
// with the edit kept for it and the window's loudness option; says so,
// with a warning for a song far from the track's length.
void AddToTrackPool(const WorkflowContext& context, const QString& track, bool fromFile);
void RemoveFromTrackPool(const WorkflowContext& context, const QString& track,
                         const QString& sha256);
void ShuffleTrackNow(const WorkflowContext& context, const QString& track);
// The launch option that shuffles before every start of the game, for the
// user to copy into the game's launch options.
QString ShuffleLaunchOption(const WorkflowContext& context);
