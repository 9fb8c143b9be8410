// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// One replacement, as a command line makes it (open the game, which settles
// its record, then replace one track), in a store that holds K other games
// against the same in a store that holds none. A store that reads every
// game's record for each command shows as a ratio growing with K.
// Prints for each K "K with_ms without_ms".
//   many_games_bench FOLDER TONE.mp3 K...
//     (FOLDER on the disk to measure; files are removed after)
#include "GameServices.h"
#include "session/GameSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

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
        std::vector<double> with;
        std::vector<double> without;
        // In turn, so that the rest of the machine weighs on both alike; a
        // game of its own each time, new to the store, as a player's next.
        for (int i = 0; i < kRounds; ++i) {
            const QString empty = root + QStringLiteral("/empty");
            without.push_back(replaceOnce(empty + QStringLiteral("/store"),
                                          makeGame(empty + QStringLiteral("/game"), tone, i),
                                          song));
            QDir(empty).removeRecursively();
            const QString game = full + QStringLiteral("/game%1").arg(i);
            with.push_back(
                replaceOnce(full + QStringLiteral("/store"), makeGame(game, tone, i), song));
        }
        if (*std::min_element(with.begin(), with.end()) < 0 ||
            *std::min_element(without.begin(), without.end()) < 0) {
            std::fprintf(stderr, "many_games_bench: a replacement failed\n");
            return 1;
        }
        std::printf("%d %.2f %.2f\n", games, median(with), median(without));
        std::fflush(stdout);
    }
    QDir(root).removeRecursively();
    return 0;
}
