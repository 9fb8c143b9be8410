// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/LoudnessTips.h"

#include "core/Loudness.h"
#include "session/Texts.h"
#include "workflow/ProgramGlobals.h"
#include "workflow/TrackWork.h"
#include "workflow/WindowControls.h"
#include "workflow/WindowState.h"
#include "workflow/WorkflowContext.h"

#include <QSet>

#include <cmath>

QString TrackLoudnessSource(const WorkflowContext& context, const QString& trackName) {
    const QString gameFolder = context.globals.GameFolder;
    if (gameFolder.isEmpty() || trackName.isEmpty())
        return {};
    return CurrentGame(context).gameLevelSource(trackName);
}

namespace {
// Looks up all the names through one CurrentGame, where calling TrackLoudnessSource for each name
// would make a new one every time.
QStringList trackLoudnessSources(const WorkflowContext& context, const QStringList& trackNames) {
    if (context.globals.GameFolder.isEmpty())
        return {};
    return CurrentGame(context).gameLevelSources(trackNames);
}
} // namespace

QString TrackLoudnessTip(const WorkflowContext& context, const QString& trackName) {
    const std::optional<Loudness> loudness =
        context.state.loudness.find(TrackLoudnessSource(context, trackName));
    return loudness ? Texts::loudnessTip(*loudness) : QString();
}

QString Mp3LoudnessTip(const WorkflowContext& context, const QString& path) {
    const std::optional<Loudness> song = context.state.loudness.find(path);
    if (!song)
        return {};
    QString tip = Texts::loudnessTip(*song);
    // Compared with the track's loudness source rather than its file, so a replaced track still
    // counts at the game's own level.
    const std::optional<Loudness> track =
        context.state.loudness.find(TrackLoudnessSource(context, context.controls.chosenTrack()));
    // The difference is song minus track, so above zero the song is louder: -14.2 against -20.3
    // gives 6.1 dB. With silence on either side a difference says nothing, and the tip keeps its
    // first line alone.
    if (track && !track->silent() && !song->silent())
        tip += u'\n' + Texts::loudnessAgainstTrack(song->lufs - track->lufs);
    return tip;
}

QStringList LoudnessSources(const WorkflowContext& context, const QStringList& trackNames) {
    QStringList files = trackLoudnessSources(context, trackNames);
    // No row count is asked for: the first row with empty text ends the list, so a blank row in
    // the middle would hide those after it.
    for (int row = 0;; ++row) {
        const QString path = context.controls.mp3RowText(row);
        if (path.isEmpty())
            break;
        files << path;
    }
    // The set only answers what was seen, as QSet keeps no order; the list keeps first
    // appearances, so a folder's MP3s added twice appear once and tracks stay ahead of them.
    QStringList distinct;
    QSet<QString> seen;
    for (const QString& file : files) {
        if (file.isEmpty() || seen.contains(file))
            continue;
        seen.insert(file);
        distinct << file;
    }
    return distinct;
}
