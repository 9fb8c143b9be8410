// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// One replacement, as a command line makes it (open the game, which settles
// its record, then replace one track), in a store that holds K other games
// against the same in a store that holds none: of a game new to the store
// (its first replacement: the store looks for a moved game's record and
// indexes the new one), and of a game it knows (replaced once before). A
// store that reads every game's record for each command shows as a ratio
// growing with K. Prints for each K "K new|known with_ms without_ms ratio",
// the ratio the median of each round's own (the disk's writeback comes and
// goes over seconds, and a round's two are made a moment apart). The
// other games are made, then left alone for a few seconds before the rounds.
//   many_games_bench FOLDER TONE.mp3 K...
//     (FOLDER on the disk to measure; files are removed after)
#include "GameServices.h"
#include "session/GameSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
constexpr int kRounds = 15;

// A game of one track, the tone and a number of its own.
QString makeGame(const QString& folder, const QByteArray& tone, int number) {
    QDir().mkpath(folder + QStringLiteral("/music"));
    writeBytes(folder + QStringLiteral("/soul.exe"), "MZ");
    writeBytes(folder + QStringLiteral("/music/battle.mp3"), tone + QByteArray::number(number));
    return folder;
}

// Opens the game and replaces its track with a song, in ms; negative when it
// failed.
double replaceOnce(const QString& store, const QString& gameFolder, const QString& song) {
    BenchServices services(store);
    QElapsedTimer timer;
    timer.start();
    GameSession game({services.files, services.copier, services.inspector, services.originals});
    const bool ok = game.open(gameFolder).ok() && game.settle().result.ok() &&
                    runJob([&](JobProgress& job) {
                        return game.replace(QStringLiteral("battle.mp3"), song, job);
                    }).ok();
    return ok ? double(timer.nsecsElapsed()) / 1e6 : -1;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString root;
    QByteArray tone;
    std::vector<int> counts;
    if (!readBenchArguments(argc, argv, "many_games_bench FOLDER TONE.mp3 K...", root, tone,
                            counts))
        return 2;
    const QString song = root + QStringLiteral("/song.mp3");
    writeBytes(song, tone + "song");
    const QString again = root + QStringLiteral("/again.mp3");
    writeBytes(again, tone + "again");
    int made = 0; // other games in the full store so far
    const QString full = root + QStringLiteral("/full");
    for (const int games : counts) {
        // The other games, each with its track replaced once.
        for (; made < games; ++made) {
            const QString other =
                makeGame(root + QStringLiteral("/other/%1").arg(made), tone, 100000 + made);
            if (replaceOnce(full + QStringLiteral("/store"), other, song) < 0) {
                std::fprintf(stderr, "many_games_bench: cannot replace in game %d\n", made);
                return 1;
            }
        }
        // Installed before, as a player's library is: a folder changed in
        // the last two seconds is looked through again for a moved game
        // each time, as its clock may not show a change made in the same
        // tick (see MovedGameSearch).
        QThread::msleep(2500);
        std::vector<double> with[2];
        std::vector<double> without[2];
        // In turn, so that the rest of the machine weighs on both alike; a
        // game of its own each time, new to the store, as a player's next,
        // then replaced again with another song.
        for (int i = 0; i < kRounds; ++i) {
            const QString empty = root + QStringLiteral("/empty");
            const QString lone = makeGame(empty + QStringLiteral("/game"), tone, i);
            without[0].push_back(replaceOnce(empty + QStringLiteral("/store"), lone, song));
            without[1].push_back(replaceOnce(empty + QStringLiteral("/store"), lone, again));
            QDir(empty).removeRecursively();
            const QString game = makeGame(full + QStringLiteral("/game%1").arg(i), tone, i);
            with[0].push_back(replaceOnce(full + QStringLiteral("/store"), game, song));
            with[1].push_back(replaceOnce(full + QStringLiteral("/store"), game, again));
        }
        for (const auto* times : {with, with + 1, without, without + 1}) {
            if (*std::min_element(times->begin(), times->end()) < 0) {
                std::fprintf(stderr, "many_games_bench: a replacement failed\n");
                return 1;
            }
        }
        const auto pairedRatio = [](const std::vector<double>& ours,
                                    const std::vector<double>& baseline) {
            std::vector<double> ratios;
            for (std::size_t i = 0; i < ours.size(); ++i)
                ratios.push_back(ours[i] / baseline[i]);
            return median(ratios);
        };
        std::printf("%d new %.2f %.2f %.3f\n", games, median(with[0]), median(without[0]),
                    pairedRatio(with[0], without[0]));
        std::printf("%d known %.2f %.2f %.3f\n", games, median(with[1]), median(without[1]),
                    pairedRatio(with[1], without[1]));
        std::fflush(stdout);
    }
    QDir(root).removeRecursively();
    return 0;
}
