// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Times applying a music pack of 20 songs of 8 MiB against twenty single
// replacements of the same songs, each on a fresh game and store: the pack's
// unpacking and checking is what it costs beyond the replacements. Rounds
// alternate, so the rest of the machine weighs on both alike; prints the
// medians and their ratio.
//   pack_bench FOLDER TONE.mp3 [ROUNDS]
//     (FOLDER on the disk to measure; files are removed after)
#include "GameServices.h"
#include "RepeatedMp3.h"
#include "core/BackgroundJob.h"
#include "core/FileDigest.h"
#include "core/MusicPack.h"
#include "platform/ZipArchive.h"
#include "session/GameSession.h"
#include "session/MusicPacks.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr qint64 kMiB = 1024 * 1024;
constexpr int kSongs = 20;
} // namespace

// The songs and the pack are made once, before any timing, and every round reuses them; only the
// game and its store are made anew for each measurement. A step that fails ends the run with 1,
// wrong usage with 2.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: pack_bench FOLDER TONE.mp3 [ROUNDS]\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    QFile tone(QString::fromLocal8Bit(argv[2]));
    if (!tone.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray frames = tone.readAll();
    // Text that is no number gives 0 from atoi and is raised to one round, so both lists of times
    // hold a value when their medians are taken.
    const int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 5;
    // This deletes whatever FOLDER already holds, not just leftovers of an earlier run, so it has
    // to be a folder given over to the bench.
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral("/songs"));

    QStringList songs;
    PackManifest manifest;
    manifest.title = QStringLiteral("bench");
    ZipWriter zip;
    const QString pack = root + QStringLiteral("/pack.zip");
    if (!zip.create(pack).ok())
        return 1;
    for (int i = 0; i < kSongs; ++i) {
        const QString song = root + QStringLiteral("/songs/%1.mp3").arg(i);
        // The size asked for grows by 417 bytes a song: 8388608 for song 0, 8388608 + 19 * 417 =
        // 8396531 for song 19.
        if (!makeMp3(song, tone.fileName(), 8 * kMiB + 417 * i))
            return 1;
        songs << song;
        // Digest and size are taken from the file as written, not from the size asked for, so the
        // manifest matches the bytes that go into the zip.
        FileDigest digest;
        if (!HashFile(song, digest).ok())
            return 1;
        PackSong entry;
        entry.track = benchTrackName(i);
        entry.file = QStringLiteral("songs/%1.mp3").arg(i);
        entry.sha256 = digest.sha256;
        entry.size = digest.size;
        manifest.songs << entry;
        if (!zip.addFile(entry.file, song).ok())
            return 1;
    }
    // The manifest can only be encoded once the loop has filled in every song; the commit follows
    // the last entry.
    if (!zip.addBytes(MusicPack::kManifestName, MusicPack::encode(manifest)).ok())
        return 1;
    if (!zip.commit({}).ok())
        return 1;

    std::vector<double> singles;
    std::vector<double> packs;
    for (int round = 0; round < rounds; ++round) {
        for (const bool asPack : {false, true}) {
            // The bool prints as 0 or 1, so round 2 uses round20 for the singles and round21 for
            // the pack.
            const QString here = root + QStringLiteral("/round%1%2").arg(round).arg(asPack);
            const QString gameFolder =
                makeBenchGame(here + QStringLiteral("/game"), frames, kSongs);
            BenchServices services(here + QStringLiteral("/store"));
            GameSession game(
                {services.files, services.copier, services.inspector, services.originals});
            if (!game.open(gameFolder).ok())
                return 1;
            // Started only now, so making and opening the game stays out of both times.
            QElapsedTimer timer;
            timer.start();
            bool ok = true;
            if (asPack) {
                PackPlan plan;
                PackApplied applied;
                // Opening the pack is timed too, as part of its cost. The order matters: apply
                // needs the plan that open fills, and allReplaced is asked only after the job has
                // succeeded.
                ok = MusicPacks::open(game, pack, plan).ok() &&
                     runJob([&](JobProgress& job) {
                         return MusicPacks::apply(game, plan, job, nullptr, {}, applied);
                     }).ok() &&
                     applied.allReplaced();
            } else {
                for (int i = 0; i < kSongs && ok; ++i)
                    ok = runJob([&](JobProgress& job) {
                             // Entry i of the manifest and songs[i] were added together, so both
                             // ways put the same song on the same track.
                             return game.replace(manifest.songs[i].track, songs[i], job);
                         }).ok();
            }
            // Read before the folder is removed, which would otherwise count.
            const double ms = timer.nsecsElapsed() / 1e6;
            if (!ok) {
                std::fprintf(stderr, "pack_bench: a replacement failed\n");
                return 1;
            }
            (asPack ? packs : singles).push_back(ms);
            QDir(here).removeRecursively();
        }
    }
    QDir(root).removeRecursively();
    const double single = median(singles);
    const double packed = median(packs);
    std::printf("%-34s %10s\n", "", "ms");
    std::printf("%-34s %10.0f\n", "twenty single replacements", single);
    std::printf("%-34s %10.0f\n", "one pack of the same twenty", packed);
    // For example, 2100 ms against 2000 ms gives 1.05 and "met", 2300 ms gives 1.15 and "NOT MET";
    // the exit code is 0 either way.
    std::printf("%-34s %10.2f   (target: at most 1.10) %s\n", "ratio", packed / single,
                packed / single <= 1.10 ? "met" : "NOT MET");
    return 0;
}
