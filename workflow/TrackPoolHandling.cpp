// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/TrackPoolHandling.h"

#include "core/BackgroundJob.h"
#include "core/SongEdit.h"
#include "platform/AudioService.h"
#include "platform/PreferenceStore.h"
#include "platform/UserInterfaceService.h"
#include "session/Texts.h"
#include "session/TrackPools.h"
#include "workflow/ProgramGlobals.h"
#include "workflow/SongEditing.h"
#include "workflow/TrackWork.h"
#include "workflow/WindowControls.h"
#include "workflow/WindowState.h"
#include "workflow/WorkflowContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

// Lists, extends, trims and shuffles the pool of songs kept for a game track. The calls that
// change a pool check CanEditTrackPool first, so they do nothing while other work runs, without a
// game folder or without a chosen track. Adding and shuffling work on a copy of the session inside
// RunTrackWork and have to finish with EndTrackWork; removing acts on the window's own session
// directly and then refreshes the marks. Listing fills a cache of song lengths in the window's
// state as it goes.
bool CanEditTrackPool(const WorkflowContext& context) {
    return !context.state.busy && !context.globals.GameFolder.isEmpty() &&
           !context.controls.chosenTrack().isEmpty();
}

PoolListing ListTrackPool(const WorkflowContext& context, const QString& track) {
    PoolListing listing;
    listing.track = track;
    const GameSession& game = CurrentGame(context);
    TrackPool pool;
    listing.result = TrackPools::poolOf(game, track, pool);
    // Zero stands for an unknown length: a failed read sets it back to that, and the rows below
    // are still worked out with it.
    double trackSeconds = 0;
    if (game.trackLength(track, trackSeconds).ok())
        listing.trackLength = SongTimeText(trackSeconds, 0);
    else
        trackSeconds = 0;
    for (const PoolSong& song : pool.songs) {
        PoolRow row;
        row.sha256 = song.sha256;
        row.name = song.name;
        // Lengths are cached by digest, so the same bytes in another pool or a later listing are
        // not read again. A failed read is cached too, and its row keeps showing "?" while the
        // entry stays.
        auto known = context.state.poolSongSeconds.find(song.sha256);
        if (known == context.state.poolSongSeconds.end())
            known = context.state.poolSongSeconds.insert(
                song.sha256, TrackPools::songSeconds(game.keptFilePath(song.sha256)));
        // The cache holds the plain length of the song. What would be written also depends on this
        // pool entry's settings and on the track, so it is worked out for each row.
        const std::optional<double> seconds =
            *known ? std::optional(TrackPools::writtenSeconds(**known, song, trackSeconds))
                   : std::nullopt;
        row.length = seconds ? SongTimeText(*seconds, 0) : QStringLiteral("?");
        row.farFromTrack = seconds && TrackPools::farFromTrack(*seconds, trackSeconds);
        if (const std::optional<Loudness> level = context.state.loudness.findByDigest(song.sha256))
            row.loudness = Texts::loudness(*level);
        row.settings = Texts::poolSongSettings(song);
        row.lastPicked = song.sha256 == pool.lastPicked();
        listing.rows << row;
    }
    // Walked backwards to put the newest first: picks stored as A, B, C are listed as C, B, A.
    for (auto pick = pool.picks.crbegin(); pick != pool.picks.crend(); ++pick) {
        // A pick can outlast its song in the pool; the pointer is then null and the line is made
        // with an empty name.
        const PoolSong* song = pool.song(pick->sha256);
        listing.recentPicks << Texts::poolPickLine(*pick, song ? song->name : QString());
    }
    return listing;
}

void AddToTrackPool(const WorkflowContext& context, const QString& track, bool fromFile) {
    if (!CanEditTrackPool(context))
        return;
    UserInterfaceService& ui = context.services.ui;
    QString path;
    if (fromFile) {
        path = ui.chooseFileToOpen(Texts::kAddSongFileTitle, Texts::kSongFilter);
        if (path.isEmpty())
            return;
    } else if (const int row = context.controls.currentMp3Row(); row >= 0) {
        path = context.controls.mp3RowText(row);
    } else {
        ui.messageBox(Texts::kNoRowForPool, MessageKind::Error, Texts::kRefusalTitle);
        return;
    }
    // The work gets its own copy: events handled while it runs may reach CurrentGame, which can
    // move the shared session to another folder.
    GameSession game = CurrentGame(context);
    // The edit the song was given in its dialog, or kept for its bytes,
    // found on the work thread (it may hash the song).
    const bool editKnown = SongEditKnown(context, path);
    // The name is the path without its folders, so /music/a.mp3 is listed as a.mp3. An edit that
    // is not known yet starts blank and is filled in by the work.
    GameSession::PoolFile file{path,
                               {.sha256 = {},
                                .name = QFileInfo(path).fileName(),
                                .edit = editKnown ? SongEditOf(context, path) : SongEdit{},
                                .matchLoudness = context.services.preferences.matchLoudness()}};
    // Worked out before the run, so the lookup inside the work needs only this text and not the
    // window's state.
    const QString editsFolder = SongEditsFolder(context);
    const Result added = RunTrackWork(context, [&](JobProgress& job) {
        if (!editKnown)
            file.settings.edit = SongEditKeptFor(editsFolder, path);
        return game.addToPool(track, {file}, job);
    });
    if (added.ok()) {
        QStringList lines{Texts::poolAddedSong(track, file.settings.name)};
        // The warning is an extra line: when either length cannot be read, the message only says
        // that the song was added. The settings used here already hold an edit found during the
        // work, as it writes into the same object.
        double trackSeconds = 0;
        if (game.trackLength(track, trackSeconds).ok())
            if (const std::optional<double> seconds =
                    TrackPools::writtenSeconds(path, file.settings, trackSeconds);
                seconds && TrackPools::farFromTrack(*seconds, trackSeconds))
                lines << Texts::farFromTrack(file.settings.name, *seconds, trackSeconds);
        ui.messageBox(lines.join(u'\n'), MessageKind::Notice, Texts::kNoticeTitle);
    } else if (!added.cancelled()) {
        ui.messageBox(Texts::reason(added), MessageKind::Error, Texts::kErrorTitle);
    }
    // Needed after every outcome, since RunTrackWork leaves the window busy. Coming after the
    // message, it keeps other edits out until the user has been told.
    EndTrackWork(context);
}

void RemoveFromTrackPool(const WorkflowContext& context, const QString& track,
                         const QString& sha256) {
    if (!CanEditTrackPool(context))
        return;
    if (const Result removed = CurrentGame(context).removeFromPool(track, sha256); !removed.ok())
        context.services.ui.messageBox(Texts::reason(removed), MessageKind::Error,
                                       Texts::kErrorTitle);
    // Reached after a failure too, so the marks and pools are read again whichever way the removal
    // went.
    ShowReplacedTracks(context);
}

void ShuffleTrackNow(const WorkflowContext& context, const QString& track) {
    if (!CanEditTrackPool(context))
        return;
    context.services.audio.stop(); // the track may be the one playing
    GameSession game = CurrentGame(context);
    PoolShuffled shuffled;
    // The random source excludes its bound: for n = 3 it gives 0, 1 or 2. Failures of single
    // tracks come back in `shuffled`, apart from the outcome of the run itself.
    const Result outcome = RunTrackWork(context, [&](JobProgress& job) {
        return TrackPools::shuffle(
            game, {track}, job, &context.state.loudness,
            [](quint32 n) { return QRandomGenerator::global()->bounded(n); }, {}, shuffled);
    });
    UserInterfaceService& ui = context.services.ui;
    // Nothing is said in a closing window. Otherwise an error of the whole run comes first, then
    // that of the one track passed in, unless it was cancelled; a shuffle that worked shows no
    // message.
    if (!context.state.closeRequested) {
        if (!outcome.ok())
            ui.messageBox(Texts::reason(outcome), MessageKind::Error, Texts::kErrorTitle);
        else if (!shuffled.allChanged() && !shuffled.failed.front().result.cancelled())
            ui.messageBox(Texts::shuffleFailures(shuffled.failed), MessageKind::Error,
                          Texts::kErrorTitle);
    }
    EndTrackWork(context);
}

QString ShuffleLaunchOption(const WorkflowContext& context) {
    // The kept folder ends in a separator, which cleanPath drops: D:/Game/ becomes D:/Game.
    return Texts::shuffleLaunchOption(QCoreApplication::applicationFilePath(),
                                      QDir::cleanPath(context.globals.GameFolder));
}
