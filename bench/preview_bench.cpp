// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The time a user waits for a preview. One measurement per run, in a fresh
// process, so every run is a first preview:
//   preview_bench heard MODULE FILE   the program's first preview as it is
//                                     made (loading the player module,
//                                     connecting to the sound server), to the
//                                     sink reporting a position above zero
//   preview_bench gstreamer FILE      gst-launch-1.0 playbin, to PLAYING: its
//                                     audio sink has taken the first buffer
// (first_audio_bench measures the player itself to its first buffer.)
// Prints milliseconds.
#include "platform/LazyAudioService.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <cstdio>

namespace {
double tessaroonPreview(const QString& module, const QString& file) {
    LazyAudioService audio({module});
    QElapsedTimer timer;
    timer.start();
    audio.play(file, 1);
    while (audio.position() <= 0) {
        if (timer.elapsed() > 30000)
            return -1;
        QCoreApplication::processEvents();
        QThread::usleep(200);
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    audio.stop();
    return ms;
}

// GStreamer's player with nothing around it: playbin from the command line.
// A pipeline reaches PLAYING once its sink has prerolled, that is taken the
// first decoded buffer.
double gstreamerPreview(const QString& file) {
    QProcess launch;
    launch.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    launch.start(QStringLiteral("gst-launch-1.0"),
                 {QStringLiteral("-m"), QStringLiteral("playbin"),
                  QStringLiteral("uri=") + QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)});
    QByteArray seen;
    double ms = -1;
    while (ms < 0 && timer.elapsed() < 30000 && launch.waitForReadyRead(30000)) {
        seen += launch.readAll();
        for (const QByteArray& line : seen.split('\n'))
            if (line.contains("\"playbin0\" (state-changed)") &&
                line.contains("new-state=(GstState)playing"))
                ms = timer.nsecsElapsed() / 1e6;
    }
    launch.kill();
    launch.waitForFinished();
    return ms;
}
} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (!args.isEmpty())
        args.last() = QFileInfo(args.last()).absoluteFilePath();
    double ms = -1;
    if (args.size() == 3 && args[0] == QStringLiteral("heard"))
        ms = tessaroonPreview(args[1], args[2]);
    else if (args.size() == 2 && args[0] == QStringLiteral("gstreamer"))
        ms = gstreamerPreview(args[1]);
    else {
        std::fprintf(stderr, "usage: preview_bench heard MODULE FILE | gstreamer FILE\n");
        return 2;
    }
    if (ms < 0) {
        std::fprintf(stderr, "preview_bench: the preview never started\n");
        return 1;
    }
    std::printf("%.1f\n", ms);
    return 0;
}
