// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

struct WorkflowContext;

// What the window says of loudness. Only what is measured already is shown;
// the window measures the rest in the background (see LoudnessSources), so it
// never waits for a file to be decoded.

// The file whose loudness stands for a game track: the kept original while
// the track holds a replacement (the game's own level), else the track.
QString TrackLoudnessSource(const WorkflowContext& context, const QString& trackName);

// "响度 -14.2 LUFS" for a track, or empty while it is not measured.
QString TrackLoudnessTip(const WorkflowContext& context, const QString& trackName);

// "响度 -14.2 LUFS" for a listed MP3 and, once the chosen track is measured
// too, "比所选音乐响 6.1 dB" or "比所选音乐轻 3.0 dB" on a second line.
QString Mp3LoudnessTip(const WorkflowContext& context, const QString& path);

// The files the window shows the loudness of (the tracks' sources, then the
// listed MP3s), each once.
QStringList LoudnessSources(const WorkflowContext& context, const QStringList& trackNames);
