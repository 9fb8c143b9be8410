// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Finding a song's loop against decoding it alone, in milliseconds:
//   loop_finder_bench --write SONG.wav SECONDS   writes a looping song of
//                                                about SECONDS (the tests' kind)
//   loop_finder_bench SONG ROUNDS                "find_ms decode_ms", the
//                                                medians of ROUNDS of each in turn
// Decoding alone is what a player does with the song: at its own rate and
// channels, every sample handed on and dropped.
#include "core/LoopFinder.h"
#include "platform/SongDecoder.h"
#include "support/LoopingSong.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() == 3 && args[0] == QStringLiteral("--write")) {
        LoopingSong song;
        song.repeats = std::max(
            1, int((args[2].toDouble() - song.intro - song.outro) / song.sectionSeconds()));
        return song.writeWav(args[1]) ? 0 : 1;
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: loop_finder_bench SONG ROUNDS\n");
        return 2;
    }
    SongFormat format;
    if (!SongDecoder::probe(args[0], format).ok()) {
        std::fprintf(stderr, "loop_finder_bench: cannot read %s\n", qPrintable(args[0]));
        return 1;
    }
    std::vector<double> finding;
    std::vector<double> decoding;
    for (int round = 0; round < std::max(1, args[1].toInt()); ++round) {
        QElapsedTimer timer;
        timer.start();
        FoundLoop loop;
        if (!FindSongLoop(args[0], loop).ok()) {
            std::fprintf(stderr, "loop_finder_bench: no loop found\n");
            return 1;
        }
        finding.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        if (!SongDecoder::decode(args[0], format.sampleRate, format.channels,
                                 [](const float*, int) { return true; })
                 .ok())
            return 1;
        decoding.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("%.1f %.1f\n", median(finding), median(decoding));
    return 0;
}
