// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Fitting a song to a game's format, in milliseconds:
//   convert_bench SONG OUT    SONG decoded and encoded as a 44.1 kHz stereo
//                             192 kbit/s MP3 with its Info tag into OUT
#include "core/SongFitting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: convert_bench SONG OUT\n");
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    QFile out(args[1]);
    const Result converted = out.open(QIODevice::ReadWrite | QIODevice::Truncate)
                                 ? ConvertSong(args[0], {44100, 2, 192}, 1.0, out)
                                 : Result{Failure::WriteFailed, out.errorString(), args[1]};
    out.close();
    if (!converted.ok()) {
        std::fprintf(stderr, "convert_bench: failed: %s\n", qPrintable(converted.detail));
        return 1;
    }
    std::printf("%.1f\n", timer.nsecsElapsed() / 1e6);
    return 0;
}
