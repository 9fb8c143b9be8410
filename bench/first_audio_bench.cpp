// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The player's first audio: from the request to the audio sink taking the
// first decoded samples, in a fresh process each run (the sound server
// connection is made on the first request, as in the program), then for a
// second preview in the same process. Prints the two in milliseconds.
#include "platform/player/SinkAudioService.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: first_audio_bench FILE\n");
        return 2;
    }
    SinkAudioService audio;
    const QString file = QFileInfo(args[0]).absoluteFilePath();
    for (int preview = 0; preview < 2; ++preview) {
        const qint64 requested = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
        audio.play(file, 1);
        QElapsedTimer waited;
        waited.start();
        while (audio.firstAudioAt() == 0) {
            if (waited.elapsed() > 30000) {
                std::fprintf(stderr, "first_audio_bench: no audio reached the sink\n");
                return 1;
            }
            QThread::usleep(100);
        }
        std::printf("%.2f ", (audio.firstAudioAt() - requested) / 1e6);
    }
    std::printf("\n");
    audio.stop();
    return 0;
}
