// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/SongFitting.h"

#include <QString>

#include <optional>

// What the window says of a listed song against the chosen track, before it
// replaces anything.
struct SongFitNote {
    QString tip;          // a line for the row's tooltip; empty when nothing needs saying
    bool warning = false; // the row shows a warning icon
};

// A song of another format "将转换为MP3：44100 Hz，立体声，192 kbit/s"; an MP3
// of another rate or channel count than the track warns that some games play
// it too fast or too slow; an MP3 that fits, or one against a track whose
// format is unknown, says nothing. `track` is empty while it is unknown.
SongFitNote NoteSongFit(const SongFit& song, const std::optional<Mp3Target>& track);

// A listed song described for its tooltip when it is no MPEG audio: its
// length and format as its container says, or that it is no music this
// program can read.
QString DescribeOtherSong(const QString& path);
