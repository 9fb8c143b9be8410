// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Work on many tracks against as many single replacements: a pack of N small
// songs applied to a game of N tracks, each time into an empty store, against
// N times the median of one replacement into an empty store (a game of one
// track); then restoring all N against copying the originals back by hand
// (each copied over its track, then sync). What grows faster than the work
// shows as a ratio growing with N.
// Prints for each N "N pack_ms single_ms restore_ms copy_back_ms".
//   many_tracks_bench FOLDER TONE.mp3 N...
//     (FOLDER on the disk to measure; files are removed after)
#include "GameServices.h"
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
#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace {
constexpr int kSingles = 15;
constexpr int kPackRounds = 3;

QString trackName(int i) {
    return QStringLiteral("track%1.mp3").arg(i, 4, 10, QLatin1Char('0'));
}

// A game of `tracks` tracks, each the tone and a number of its own.
QString makeGame(const QString& folder, const QByteArray& tone, int tracks) {
    QDir().mkpath(folder + QStringLiteral("/music"));
    writeBytes(folder + QStringLiteral("/soul.exe"), "MZ");
    for (int i = 0; i < tracks; ++i)
        writeBytes(folder + QStringLiteral("/music/") + trackName(i), tone + QByteArray::number(i));
    return folder;
}

QByteArray songBytes(const QByteArray& tone, int i) {
    return tone + "song " + QByteArray::number(i);
}

// One replacement into an empty store, in ms; negative when it failed.
double oneSingle(const QString& here, const QByteArray& tone) {
    const QString gameFolder = makeGame(here + QStringLiteral("/game"), tone, 1);
    const QString song = here + QStringLiteral("/song.mp3");
    writeBytes(song, songBytes(tone, 0));
    BenchServices services(here + QStringLiteral("/store"));
    GameSession game({services.files, services.copier, services.inspector, services.originals});
    if (!game.open(gameFolder).ok())
        return -1;
    QElapsedTimer timer;
    timer.start();
    const bool ok =
        runJob([&](JobProgress& job) { return game.replace(trackName(0), song, job); }).ok();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    QDir(here).removeRecursively();
    return ok ? ms : -1;
}

// The originals copied back over the tracks by hand, then sync, in ms.
double copyBack(const QString& gameFolder, const QByteArray& tone, int tracks) {
    const QString originals = gameFolder + QStringLiteral("/../originals");
    QDir().mkpath(originals);
    for (int i = 0; i < tracks; ++i)
        writeBytes(originals + u'/' + trackName(i), tone + QByteArray::number(i));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < tracks; ++i) {
        const QString track = gameFolder + QStringLiteral("/music/") + trackName(i);
        QFile::remove(track);
        if (!QFile::copy(originals + u'/' + trackName(i), track))
            return -1;
    }
    ::sync();
    return double(timer.nsecsElapsed()) / 1e6;
}

struct PackTimes {
    double pack = -1;
    double restore = -1;
    double copyBack = -1;
};

// A pack of `songs` songs applied into an empty store, then all restored, in
// ms, and the same originals copied back by hand; negative when one failed.
PackTimes onePack(const QString& here, const QString& pack, const QByteArray& tone, int songs) {
    const QString gameFolder = makeGame(here + QStringLiteral("/game"), tone, songs);
    BenchServices services(here + QStringLiteral("/store"));
    GameSession game({services.files, services.copier, services.inspector, services.originals});
    if (!game.open(gameFolder).ok())
        return {};
    PackTimes times;
    QElapsedTimer timer;
    timer.start();
    PackPlan plan;
    PackApplied applied;
    const bool ok = MusicPacks::open(game, pack, plan).ok() &&
                    runJob([&](JobProgress& job) {
                        return MusicPacks::apply(game, plan, job, nullptr, {}, applied);
                    }).ok() &&
                    applied.allReplaced();
    times.pack = ok ? double(timer.nsecsElapsed()) / 1e6 : -1;
    timer.restart();
    TrackOperations::Restored how = TrackOperations::Restored::NothingKept;
    const bool restored =
        ok && runJob([&](JobProgress& job) { return game.restoreAll(job, how); }).ok();
    times.restore = restored ? double(timer.nsecsElapsed()) / 1e6 : -1;
    times.copyBack = copyBack(gameFolder, tone, songs);
    QDir(here).removeRecursively();
    return times;
}

bool makePack(const QString& path, const QByteArray& tone, int songs) {
    PackManifest manifest;
    manifest.title = QStringLiteral("bench");
    ZipWriter zip;
    if (!zip.create(path).ok())
        return false;
    for (int i = 0; i < songs; ++i) {
        const QByteArray bytes = songBytes(tone, i);
        PackSong entry;
        entry.track = trackName(i);
        entry.file = QStringLiteral("songs/") + trackName(i);
        entry.sha256 = Sha256OfBytes(bytes);
        entry.size = bytes.size();
        // As a pack saved now says: the game's own track each was made for,
        // which applying reads through before it writes.
        const QByteArray own = tone + QByteArray::number(i);
        entry.originalSha256 = Sha256OfBytes(own);
        entry.originalSize = own.size();
        manifest.songs << entry;
        if (!zip.addBytes(entry.file, bytes).ok())
            return false;
    }
    return zip.addBytes(MusicPack::kManifestName, MusicPack::encode(manifest)).ok() &&
           zip.commit({}).ok();
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString root;
    QByteArray tone;
    std::vector<int> counts;
    if (!readBenchArguments(argc, argv, "many_tracks_bench FOLDER TONE.mp3 N...", root, tone,
                            counts))
        return 2;
    for (const int songs : counts) {
        const QString pack = root + QStringLiteral("/pack.zip");
        if (!makePack(pack, tone, songs)) {
            std::fprintf(stderr, "many_tracks_bench: cannot make a pack of %d\n", songs);
            return 1;
        }
        // In turn, so that the rest of the machine weighs on both alike.
        std::vector<double> singles;
        std::vector<double> packs;
        std::vector<double> restores;
        std::vector<double> copies;
        for (int i = 0; i < std::max(kSingles, kPackRounds); ++i) {
            if (i < kSingles)
                singles.push_back(oneSingle(root + QStringLiteral("/single"), tone));
            if (i < kPackRounds) {
                const PackTimes times = onePack(root + QStringLiteral("/pack"), pack, tone, songs);
                packs.push_back(times.pack);
                restores.push_back(times.restore);
                copies.push_back(times.copyBack);
            }
        }
        const auto failed = [](const std::vector<double>& values) {
            return *std::min_element(values.begin(), values.end()) < 0;
        };
        if (failed(singles) || failed(packs) || failed(restores) || failed(copies)) {
            std::fprintf(stderr, "many_tracks_bench: a replacement failed\n");
            return 1;
        }
        std::printf("%d %.1f %.3f %.1f %.1f\n", songs, median(packs), median(singles),
                    median(restores), median(copies));
        std::fflush(stdout);
    }
    QDir(root).removeRecursively();
    return 0;
}
