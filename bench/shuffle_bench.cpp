// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Times one shuffle over 30 tracks, each with a pool of two songs of 2 MiB,
// against the same 30 replacements one by one, each of the song the shuffle
// writes: on a fresh game and store each, with the pools added (untimed) in
// both, so the two differ only in the shuffle's own work (reading the pools,
// checking each song against its digest, noting the picks). Rounds
// alternate, so the rest of the machine weighs on both alike; prints the
// medians and their ratio.
//   shuffle_bench FOLDER TONE.mp3 [ROUNDS]
//     (FOLDER on the disk to measure; files are removed after)
#include "GameServices.h"
#include "RepeatedMp3.h"
#include "core/BackgroundJob.h"
#include "session/GameSession.h"
#include "session/TrackPools.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr qint64 kMiB = 1024 * 1024;
constexpr int kTracks = 30;
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: shuffle_bench FOLDER TONE.mp3 [ROUNDS]\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    QFile tone(QString::fromLocal8Bit(argv[2]));
    if (!tone.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray frames = tone.readAll();
    const int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 5;
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral("/songs"));
    QStringList songs;
    for (int i = 0; i < 2 * kTracks; ++i) {
        const QString song = root + QStringLiteral("/songs/%1.mp3").arg(i);
        if (!makeMp3(song, tone.fileName(), 2 * kMiB + 417 * i))
            return 1;
        songs << song;
    }

    std::vector<double> singles;
    std::vector<double> shuffles;
    for (int round = 0; round < rounds; ++round) {
        for (const bool shuffling : {false, true}) {
            const QString here = root + QStringLiteral("/round%1%2").arg(round).arg(shuffling);
            const QString gameFolder =
                makeBenchGame(here + QStringLiteral("/game"), frames, kTracks);
            BenchServices services(here + QStringLiteral("/store"));
            GameSession game(
                {services.files, services.copier, services.inspector, services.originals});
            if (!game.open(gameFolder).ok())
                return 1;
            bool ok = true;
            for (int i = 0; i < kTracks && ok; ++i)
                ok = runJob([&](JobProgress& job) {
                         return game.addToPool(benchTrackName(i),
                                               {{songs[2 * i], {}}, {songs[2 * i + 1], {}}}, job);
                     }).ok();
            // The shuffle picks the first of the two; the replacements write it.
            const auto first = [](quint32) { return 0u; };
            QElapsedTimer timer;
            timer.start();
            if (shuffling) {
                PoolShuffled shuffled;
                ok = ok &&
                     runJob([&](JobProgress& job) {
                         return TrackPools::shuffle(game, {}, job, nullptr, first, {}, shuffled);
                     }).ok() &&
                     shuffled.allChanged() && shuffled.picked.size() == kTracks;
            } else {
                for (int i = 0; i < kTracks && ok; ++i)
                    ok = runJob([&](JobProgress& job) {
                             return game.replace(benchTrackName(i), songs[2 * i], job);
                         }).ok();
            }
            const double ms = timer.nsecsElapsed() / 1e6;
            if (!ok) {
                std::fprintf(stderr, "shuffle_bench: a replacement failed\n");
                return 1;
            }
            (shuffling ? shuffles : singles).push_back(ms);
            QDir(here).removeRecursively();
        }
    }
    QDir(root).removeRecursively();
    const double single = median(singles);
    const double shuffled = median(shuffles);
    std::printf("%-34s %10s\n", "", "ms");
    std::printf("%-34s %10.0f\n", "thirty replacements one by one", single);
    std::printf("%-34s %10.0f\n", "one shuffle of the same thirty", shuffled);
    std::printf("%-34s %10.2f   (target: at most 1.10) %s\n", "ratio", shuffled / single,
                shuffled / single <= 1.10 ? "met" : "NOT MET");
    return 0;
}
