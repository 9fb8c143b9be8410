// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Times the whole safe replacement of a track (first and later) against what
// a careful user would do by hand to the same end (write the song beside the
// track and into a kept copy, flush both, rename over the track), or, on a
// file system that clones (--clones), against cp + sync + mv alone; and the
// copy phase alone against cp + sync + mv and plain cp. Also reports the
// longest time the event loop went without a turn while the copy runs on its
// worker thread, as in the window: at 256 MiB, at 2 GiB, and with a copy
// slowed to 200 ms a chunk.
//   replace_bench FOLDER TONE.mp3 [--clones]
//     (FOLDER on the disk to measure; files are removed after)
#include "RepeatedMp3.h"
#include "core/BackgroundJob.h"
#include "core/Game.h"
#include "core/TrackOperations.h"
#include "core/store/OriginalsStore.h"
#include "platform/SafeFileCopier.h"
#include "platform/TagLibAudioInspector.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {
constexpr qint64 kMiB = 1024 * 1024;

bool makeFile(const QString& path, qint64 size, char seed) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(4 * kMiB, '\0');
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char(seed + i % 253);
    for (qint64 left = size; left > 0; left -= block.size())
        file.write(block.constData(), std::min<qint64>(left, block.size()));
    return file.flush();
}

double shell(const QString& command) {
    QElapsedTimer timer;
    timer.start();
    QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    return timer.nsecsElapsed() / 1e6;
}

struct Ours {
    double totalMs = 0;
    double copyMs = 0;
    double longestGapMs = 0;
};

// A disk that takes 200 ms for every chunk, as a USB stick under writeback
// throttling can.
class SlowDiskCopier final : public FileCopyService {
public:
    Result copyReplacing(const QString& source, const QString& target,
                         const CopyProgressRoutine& progress, const BytePatches& patches = {},
                         const CommitCheck& beforeCommit = {}) override {
        return m_real.copyReplacing(
            source, target,
            [&](std::int64_t total, std::int64_t done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                return progress(total, done);
            },
            patches, beforeCommit);
    }
    Result linkReplacing(const QString& text, const QString& target) override {
        return m_real.linkReplacing(text, target);
    }

private:
    SafeFileCopier m_real;
};

// One replacement as the window runs it: the copy on a worker thread, the
// event loop turning meanwhile. The gap is measured between turns, from the
// start of the call to its return.
Ours replaceOnce(FileCopyService& copier, const QString& source, const QString& target) {
    QElapsedTimer timer;
    timer.start();
    qint64 lastTurn = 0;
    qint64 longestGap = 0;
    qint64 copied = -1; // when the last byte was copied; the flush comes after
    auto turn = [&] {
        const qint64 now = timer.nsecsElapsed();
        longestGap = std::max(longestGap, now - lastTurn);
        QCoreApplication::processEvents();
        lastTurn = timer.nsecsElapsed();
    };
    const Result result = RunJobWhileWaiting<Result>(
        [&](JobProgress& job) { return copier.copyReplacing(source, target, job.copyRoutine()); },
        [&](std::int64_t total, std::int64_t done) {
            if (done == total && copied < 0)
                copied = timer.nsecsElapsed();
            turn();
            return Progress::Continue;
        },
        [&] {
            turn();
            return Progress::Continue;
        });
    const qint64 end = timer.nsecsElapsed();
    if (!result.ok())
        std::fprintf(stderr, "replace failed: %s\n", qPrintable(result.detail));
    longestGap = std::max(longestGap, end - lastTurn);
    return {end / 1e6, copied / 1e6, longestGap / 1e6};
}

// A whole replacement as the program does it (MP3 check, digests, keeping the
// original in a store on the same file system, the safe copy, the record),
// timed from the request to the end.
double replaceTrack(TrackOperations& operations, const GameTrack& track, const QString& source) {
    QElapsedTimer timer;
    timer.start();
    const Result result = RunJobWhileWaiting<Result>(
        [&](JobProgress& job) { return operations.replace(track, source, job); },
        [](std::int64_t, std::int64_t) { return Progress::Continue; },
        [] { return Progress::Continue; });
    if (!result.ok())
        std::fprintf(stderr, "replace failed: %d %s\n", int(result.failure),
                     qPrintable(result.detail));
    return timer.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The whole replacement against doing it by hand, for the first replacement
// of a track (its original is kept) and a later one. By hand, a careful user
// writes the song beside the track and into a kept copy, flushes both and
// renames; where the file system clones (`clones`), keeping costs nothing and
// the hand-made baseline is the plain cp + sync + mv.
bool wholeReplacement(const QDir& folder, const QString& tone, bool clones) {
    const QString game = folder.filePath(QStringLiteral("game")) + u'/';
    const QString store = folder.filePath(QStringLiteral("store"));
    const QString spare = folder.filePath(QStringLiteral("track.mp3.tmp"));
    const QString keptByHand = folder.filePath(QStringLiteral("kept.mp3"));
    const GameTrack gameTrack{game, game + QStringLiteral("music/"), QStringLiteral("track.mp3")};
    const QString songs[2] = {folder.filePath(QStringLiteral("first.mp3")),
                              folder.filePath(QStringLiteral("later.mp3"))};
    QDir().mkpath(gameTrack.musicFolder);
    QFile(game + QStringLiteral("soul.exe")).open(QIODevice::WriteOnly);
    // A file system just made (the XFS loop below) is slow to its first
    // writes: whoever came first would pay for that. One untimed round of the
    // same work by hand warms it up.
    if (!makeMp3(songs[0], tone, 8 * kMiB))
        return false;
    shell(QStringLiteral("cp '%1' '%2' && cp '%1' '%3' && sync '%2' '%3' && rm -f '%2' '%3'")
              .arg(songs[0], spare, keptByHand));
    const char* byHandName = clones ? "cp+sync+mv" : "cp,cp,sync,mv";
    std::printf("%-8s %14s %14s %14s %8s %8s\n", "size", "first ms", "later ms", byHandName,
                "first", "later");
    for (const qint64 mib : {qint64(8), qint64(256)}) {
        std::vector<double> first, later, byHand;
        for (int run = 0; run < 3; ++run) {
            if (!makeMp3(gameTrack.path(), tone, mib * kMiB) ||
                !makeMp3(songs[0], tone, mib * kMiB + 417) ||
                !makeMp3(songs[1], tone, mib * kMiB + 833))
                return false;
            QDir(store).removeRecursively();
            {
                SafeFileCopier copier;
                TagLibAudioInspector inspector;
                OriginalsStore originals(store);
                TrackOperations operations(copier, inspector, originals);
                shell(QStringLiteral("sync"));
                first.push_back(replaceTrack(operations, gameTrack, songs[0]));
                shell(QStringLiteral("sync"));
                later.push_back(replaceTrack(operations, gameTrack, songs[1]));
                // The store frees what it let go of on a thread of its own,
                // done once it is gone: none of that overlaps the timing by hand.
            }
            shell(QStringLiteral("sync"));
            byHand.push_back(shell(
                clones ? QStringLiteral("cp --reflink=never '%1' '%2' && sync '%2' && mv '%2' '%3'")
                             .arg(songs[0], spare, gameTrack.path())
                       : QStringLiteral(
                             "cp '%1' '%2' && cp '%1' '%4' && sync '%2' '%4' && mv '%2' '%3'")
                             .arg(songs[0], spare, gameTrack.path(), keptByHand)));
            QFile::remove(keptByHand);
        }
        const double hand = median(byHand);
        const double firstRatio = median(first) / hand, laterRatio = median(later) / hand;
        std::printf("%5lld MiB %14.1f %14.1f %14.1f %8.2f %8.2f   %s\n",
                    static_cast<long long>(mib), median(first), median(later), hand, firstRatio,
                    laterRatio, firstRatio <= 1.0 && laterRatio <= 1.0 ? "met" : "NOT MET");
    }
    QDir(game).removeRecursively();
    QDir(store).removeRecursively();
    for (const QString& song : songs)
        QFile::remove(song);
    return true;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: replace_bench FOLDER TONE.mp3 [--clones]\n");
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    folder.mkpath(QStringLiteral("."));
    const QString source = folder.filePath(QStringLiteral("source.mp3"));
    const QString track = folder.filePath(QStringLiteral("track.mp3"));
    const QString spare = folder.filePath(QStringLiteral("track.mp3.tmp"));
    const QString tone = QString::fromLocal8Bit(argv[2]);
    // On a file system that clones: the whole replacement alone.
    if (argc > 3 && QByteArray(argv[3]) == "--clones")
        return wholeReplacement(folder, tone, true) ? 0 : 1;
    if (!wholeReplacement(folder, tone, false))
        return 1;

    std::printf("\nThe copy alone, against cp + sync + mv and against cp\n");
    std::printf("%-8s %12s %12s %7s   %12s %10s %7s\n", "size", "replace ms", "cp+sync+mv", "ratio",
                "copy ms", "cp ms", "ratio");
    SafeFileCopier copier;
    std::vector<std::pair<QString, double>> gapsBySize;
    for (const qint64 mib : {qint64(8), qint64(256), qint64(2048)}) {
        if (!makeFile(source, mib * kMiB, 'a') || !makeFile(track, kMiB, 'b'))
            return 1;
        const int runs = mib >= 2048 ? 1 : 3;
        std::vector<double> oursTotal, oursCopy, byHand, cpAlone, gaps;
        for (int run = 0; run < runs; ++run) {
            shell(QStringLiteral("sync"));
            const Ours ours = replaceOnce(copier, source, track);
            oursTotal.push_back(ours.totalMs);
            oursCopy.push_back(ours.copyMs);
            gaps.push_back(ours.longestGapMs);
            shell(QStringLiteral("sync"));
            byHand.push_back(shell(QStringLiteral("cp '%1' '%2' && sync '%2' && mv '%2' '%3'")
                                       .arg(source, spare, track)));
            shell(QStringLiteral("sync"));
            cpAlone.push_back(shell(QStringLiteral("cp '%1' '%2'").arg(source, spare)));
            QFile::remove(spare);
        }
        const double total = median(oursTotal), hand = median(byHand);
        const double copy = median(oursCopy), cp = median(cpAlone);
        std::printf("%5lld MiB %12.1f %12.1f %7.2f   %12.1f %10.1f %7.2f   %s\n",
                    static_cast<long long>(mib), total, hand, total / hand, copy, cp, copy / cp,
                    total / hand <= 1.0 && copy / cp <= 1.05 ? "met" : "NOT MET");
        if (mib >= 256)
            gapsBySize.emplace_back(QStringLiteral("%1 MiB").arg(mib), median(gaps));
    }
    if (!makeFile(source, 64 * kMiB, 's'))
        return 1;
    SlowDiskCopier slow;
    gapsBySize.emplace_back(QStringLiteral("64 MiB, 200 ms a chunk"),
                            replaceOnce(slow, source, track).longestGapMs);
    std::printf("\nlongest time without an event-loop turn (goal: under 16 ms, one frame)\n");
    for (const auto& [what, gap] : gapsBySize)
        std::printf("  %-24s %7.1f ms  %s\n", qPrintable(what), gap,
                    gap < 16.0 ? "met" : "NOT MET");
    QFile::remove(source);
    QFile::remove(track);
    return 0;
}
