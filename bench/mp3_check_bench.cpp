// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The MP3 check on large files that are no MP3 and on a real one, against
// reading the first megabyte of the same file: the check must decide from the
// start of a file, in under 50 ms whatever its size.

#include "platform/TagLibAudioInspector.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Builds four files in turn under one name, times the inspector and a plain read on each, and
// prints one row per file. Both timings go through timeMs, which hands its five runs to median.
// Failing to create or fill a file ends the run with 1; a slow check changes only the printed
// verdict.
constexpr qint64 kMiB = 1024 * 1024;

// Sorts its own copy. The list must not be empty: runs of 9, 2, 4, 3 and 5 sort to 2, 3, 4, 5, 9,
// and index 2 gives 4.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Work> double timeMs(Work work) {
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        runs.push_back(timer.nsecsElapsed() / 1e6);
    }
    return median(runs);
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: mp3_check_bench FOLDER TONE.mp3\n");
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    folder.mkpath(QStringLiteral("."));
    QFile toneFile(QString::fromLocal8Bit(argv[2]));
    toneFile.open(QIODevice::ReadOnly);
    const QByteArray tone = toneFile.readAll();

    struct Case {
        const char* name;
        QByteArray head;
        qint64 size;
    };
    QByteArray noise(64 * kMiB, '\0');
    // The fixed seed repeats the same noise on every run. fillRange counts 32-bit words, so 64 MiB
    // takes 16,777,216 of them.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    const std::vector<Case> cases = {{"256 MiB of zeros", {}, 256 * kMiB},
                                     {"4 GiB of zeros", {}, 4096 * kMiB},
                                     {"64 MiB of noise", noise, 64 * kMiB},
                                     {"an MP3 and 256 MiB", tone, 256 * kMiB}};
    std::printf("%-22s %10s %14s %8s\n", "file", "check ms", "read 1 MiB ms", "ratio");
    TagLibAudioInspector inspector;
    for (const Case& c : cases) {
        const QString path = folder.filePath(QStringLiteral("check.mp3"));
        QFile file(path);
        // Only the head is written here; resize then extends the file with zeros, so the bench
        // never writes out 4 GiB itself. The noise already has its full length.
        if (!file.open(QIODevice::WriteOnly) || file.write(c.head) != c.head.size() ||
            !file.resize(c.size))
            return 1;
        file.close();
        const double check = timeMs([&] { inspector.inspect(path); });
        const double floor = timeMs([&] {
            QFile in(path);
            in.open(QIODevice::ReadOnly);
            in.read(kMiB);
        });
        std::printf("%-22s %10.2f %14.2f %8.1f   %s\n", c.name, check, floor, check / floor,
                    check < 50.0 ? "met (under 50 ms)" : "NOT MET (50 ms)");
        QFile::remove(path);
    }
    return 0;
}
