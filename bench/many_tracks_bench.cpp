// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Work on many tracks against as many single replacements: a pack of N small
// songs applied to a game of N tracks, each time into an empty store, against
// N times the median of one replacement into an empty store (a game of one
// track). What grows faster than the work shows as a ratio growing with N.
// Prints for each N "N pack_ms single_ms".
//   many_tracks_bench FOLDER TONE.mp3 N...
//     (FOLDER on the disk to measure; files are removed after)
#include "core/BackgroundJob.h"
#include "core/FileDigest.h"
#include "core/MusicPack.h"
#include "core/store/OriginalsStore.h"
#include "platform/QtFileService.h"
#include "platform/SafeFileCopier.h"
#include "platform/TagLibAudioInspector.h"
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

namespace {
constexpr int kSingles = 15;
constexpr int kPackRounds = 3;

struct Services {
    explicit Services(const QString& store) : originals(store) {}
    QtFileService files;
    SafeFileCopier copier;
    TagLibAudioInspector inspector;
    OriginalsStore originals;
};

QString trackName(int i) {
    return QStringLiteral("track%1.mp3").arg(i, 4, 10, QLatin1Char('0'));
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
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

Result runJob(const std::function<Result(JobProgress&)>& job) {
    return RunJobWhileWaiting<Result>(
        job, [](std::int64_t, std::int64_t) { return Progress::Continue; },
        [] { return Progress::Continue; });
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One replacement into an empty store, in ms; negative when it failed.
double oneSingle(const QString& here, const QByteArray& tone) {
    const QString gameFolder = makeGame(here + QStringLiteral("/game"), tone, 1);
    const QString song = here + QStringLiteral("/song.mp3");
    writeBytes(song, songBytes(tone, 0));
    Services services(here + QStringLiteral("/store"));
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

// A pack of `songs` songs applied into an empty store, in ms; negative when
// it failed.
double onePack(const QString& here, const QString& pack, const QByteArray& tone, int songs) {
    const QString gameFolder = makeGame(here + QStringLiteral("/game"), tone, songs);
    Services services(here + QStringLiteral("/store"));
    GameSession game({services.files, services.copier, services.inspector, services.originals});
    if (!game.open(gameFolder).ok())
        return -1;
    QElapsedTimer timer;
    timer.start();
    PackPlan plan;
    PackApplied applied;
    const bool ok = MusicPacks::open(game, pack, plan).ok() &&
                    runJob([&](JobProgress& job) {
                        return MusicPacks::apply(game, plan, job, nullptr, {}, applied);
                    }).ok() &&
                    applied.allReplaced();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    QDir(here).removeRecursively();
    return ok ? ms : -1;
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
    if (argc < 4) {
        std::fprintf(stderr, "usage: many_tracks_bench FOLDER TONE.mp3 N...\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    QFile toneFile(QString::fromLocal8Bit(argv[2]));
    if (!toneFile.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray tone = toneFile.readAll();
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    for (int a = 3; a < argc; ++a) {
        const int songs = std::atoi(argv[a]);
        const QString pack = root + QStringLiteral("/pack.zip");
        if (songs <= 0 || !makePack(pack, tone, songs)) {
            std::fprintf(stderr, "many_tracks_bench: cannot make a pack of %d\n", songs);
            return 1;
        }
        // In turn, so that the rest of the machine weighs on both alike.
        std::vector<double> singles;
        std::vector<double> packs;
        for (int i = 0; i < std::max(kSingles, kPackRounds); ++i) {
            if (i < kSingles)
                singles.push_back(oneSingle(root + QStringLiteral("/single"), tone));
            if (i < kPackRounds)
                packs.push_back(onePack(root + QStringLiteral("/pack"), pack, tone, songs));
        }
        if (*std::min_element(singles.begin(), singles.end()) < 0 ||
            *std::min_element(packs.begin(), packs.end()) < 0) {
            std::fprintf(stderr, "many_tracks_bench: a replacement failed\n");
            return 1;
        }
        std::printf("%d %.1f %.3f\n", songs, median(packs), median(singles));
        std::fflush(stdout);
    }
    QDir(root).removeRecursively();
    return 0;
}
