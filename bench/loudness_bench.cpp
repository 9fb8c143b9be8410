// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Loudness work, in milliseconds:
//   loudness_bench measure FILE          decoding and measuring it
//   loudness_bench replace HOW SONG TRACK SCRATCH
//                                        one whole replacement of a game's track
//                                        (a copy of TRACK in SCRATCH) by SONG, as
//                                        the command line runs it, with a store
//                                        and a loudness memory in SCRATCH; HOW:
//     plain    without matching
//     fresh    matching loudness, nothing measured before
//     matched  matching loudness, the game's track measured in an earlier run
//              (as the window does in the background), the song not
//     known    matching loudness, both files measured in an earlier run
#include "core/BackgroundJob.h"
#include "core/LoudnessCache.h"
#include "core/TrackOperations.h"
#include "core/store/OriginalsStore.h"
#include "platform/SafeFileCopier.h"
#include "platform/TagLibAudioInspector.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {
// Sets up a fresh game holding TRACK and a fresh store in `scratch` (the
// loudness memory stays unless `forget`), then replaces the track by `song`.
bool replaceOnce(const QString& song, const QString& track, const QString& scratch, bool match,
                 bool forget, double& ms) {
    const QString game = scratch + QStringLiteral("/game/");
    const GameTrack gameTrack{game, game + QStringLiteral("music/"), QStringLiteral("track.mp3")};
    QDir(game).removeRecursively();
    QDir(scratch + QStringLiteral("/data/originals")).removeRecursively();
    if (forget)
        QDir(scratch + QStringLiteral("/data/loudness")).removeRecursively();
    if (!QDir().mkpath(gameTrack.musicFolder) || !QFile::copy(track, gameTrack.path()))
        return false;
    QFile(game + QStringLiteral("game.exe")).open(QIODevice::WriteOnly);

    SafeFileCopier copier;
    TagLibAudioInspector inspector;
    OriginalsStore store(scratch + QStringLiteral("/data/originals"));
    TrackOperations operations(copier, inspector, store);
    LoudnessCache loudness;
    loudness.rememberIn(LoudnessCache::folderBeside(store.root()));
    QElapsedTimer timer;
    timer.start();
    const Result result = RunJobWhileWaiting<Result>(
        [&](JobProgress& job) {
            return operations.replace(gameTrack, song, job, {match, &loudness});
        },
        [](std::int64_t, std::int64_t) { return Progress::Continue; },
        [] { return Progress::Continue; });
    ms = timer.nsecsElapsed() / 1e6;
    return result.ok();
}
// Measures the game's track into the loudness memory in `scratch`.
bool rememberTrack(const QString& track, const QString& scratch) {
    LoudnessCache loudness;
    loudness.rememberIn(scratch + QStringLiteral("/data/loudness"));
    Loudness measured;
    return loudness.measure(track, measured).ok();
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    double ms = 0;
    bool ok = false;
    if (args.size() == 2 && args[0] == QStringLiteral("measure")) {
        QElapsedTimer timer;
        timer.start();
        Loudness loudness;
        ok = MeasureLoudness(args[1], loudness).ok();
        ms = timer.nsecsElapsed() / 1e6;
    } else if (args.size() == 5 && args[0] == QStringLiteral("replace")) {
        const QString& how = args[1];
        const QString &song = args[2], &track = args[3], &scratch = args[4];
        if (how == QStringLiteral("plain"))
            ok = replaceOnce(song, track, scratch, false, true, ms);
        else if (how == QStringLiteral("fresh"))
            ok = replaceOnce(song, track, scratch, true, true, ms);
        else if (how == QStringLiteral("matched"))
            ok = replaceOnce(song, track, scratch, false, true, ms) &&
                 rememberTrack(track, scratch) &&
                 replaceOnce(song, track, scratch, true, false, ms);
        else if (how == QStringLiteral("known"))
            ok = replaceOnce(song, track, scratch, true, true, ms) &&
                 replaceOnce(song, track, scratch, true, false, ms);
    } else {
        std::fprintf(stderr,
                     "usage: loudness_bench measure FILE | replace plain|fresh|matched|known "
                     "SONG TRACK SCRATCH\n");
        return 2;
    }
    if (!ok) {
        std::fprintf(stderr, "loudness_bench: failed\n");
        return 1;
    }
    std::printf("%.1f\n", ms);
    return 0;
}
