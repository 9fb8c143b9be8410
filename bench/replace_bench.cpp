// Times the safe replacement of a track against what a careful shell user would
// do by hand (cp to a temporary name, sync it, mv it over the track), and the
// copy phase alone against plain cp. Also reports the longest time the event
// loop went without a turn during the 256 MiB replacement.
//   replace_bench FOLDER      (FOLDER on the disk to measure; files are removed after)
#include "platform/SafeFileCopier.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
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

Ours replaceOnce(const QString& source, const QString& target) {
    SafeFileCopier copier;
    QElapsedTimer timer;
    timer.start();
    qint64 lastTurn = 0;
    qint64 longestGap = 0;
    qint64 copied = -1; // when the last byte was copied; the flush comes after
    const CopyResult result =
        copier.copyReplacing(source, target, [&](std::int64_t total, std::int64_t done) {
            const qint64 now = timer.nsecsElapsed();
            longestGap = std::max(longestGap, now - lastTurn);
            if (done == total && copied < 0)
                copied = now;
            QCoreApplication::processEvents();
            lastTurn = timer.nsecsElapsed();
            return kProgressContinue;
        });
    const qint64 end = timer.nsecsElapsed();
    if (!result.succeeded())
        std::fprintf(stderr, "replace failed: %s\n", qPrintable(result.detail));
    longestGap = std::max(longestGap, end - lastTurn); // the flush and rename
    return {end / 1e6, copied / 1e6, longestGap / 1e6};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: replace_bench FOLDER\n");
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    folder.mkpath(QStringLiteral("."));
    const QString source = folder.filePath(QStringLiteral("source.mp3"));
    const QString track = folder.filePath(QStringLiteral("track.mp3"));
    const QString spare = folder.filePath(QStringLiteral("track.mp3.tmp"));

    std::printf("%-8s %12s %12s %7s   %12s %10s %7s\n", "size", "replace ms", "cp+sync+mv", "ratio",
                "copy ms", "cp ms", "ratio");
    double gapAt256 = 0;
    for (const qint64 mib : {qint64(8), qint64(256), qint64(2048)}) {
        if (!makeFile(source, mib * kMiB, 'a') || !makeFile(track, kMiB, 'b'))
            return 1;
        const int runs = mib >= 2048 ? 1 : 3;
        std::vector<double> oursTotal, oursCopy, byHand, cpAlone, gaps;
        for (int run = 0; run < runs; ++run) {
            shell(QStringLiteral("sync"));
            const Ours ours = replaceOnce(source, track);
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
        std::printf("%5lld MiB %12.1f %12.1f %7.2f   %12.1f %10.1f %7.2f\n",
                    static_cast<long long>(mib), total, hand, total / hand, copy, cp, copy / cp);
        if (mib == 256)
            gapAt256 = median(gaps);
    }
    std::printf("longest time without an event-loop turn, 256 MiB replace: %.1f ms\n", gapAt256);
    QFile::remove(source);
    QFile::remove(track);
    return 0;
}
