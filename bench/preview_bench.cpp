// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The time a user waits for a preview: from asking for one to the player
// reporting a position above zero, as the program's first preview does it
// (loading the player module, starting GStreamer). One measurement per run, in
// a fresh process, so every run is a first preview:
//   preview_bench tessaroon MODULE FILE   asks the program's audio service
//   preview_bench gstreamer FILE          starts gst-launch-1.0 playbin and
//                                         waits for it to reach PLAYING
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

// The same pipeline with nothing around it: playbin from the command line.
// Playing is when its clock starts, so its position rises from then on.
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
    // Qt Multimedia's audio output needs a GUI application.
    QGuiApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (!args.isEmpty())
        args.last() = QFileInfo(args.last()).absoluteFilePath();
    double ms = -1;
    if (args.size() == 3 && args[0] == QStringLiteral("tessaroon"))
        ms = tessaroonPreview(args[1], args[2]);
    else if (args.size() == 2 && args[0] == QStringLiteral("gstreamer"))
        ms = gstreamerPreview(args[1]);
    else {
        std::fprintf(stderr, "usage: preview_bench tessaroon MODULE FILE | gstreamer FILE\n");
        return 2;
    }
    if (ms < 0) {
        std::fprintf(stderr, "preview_bench: the preview never started\n");
        return 1;
    }
    std::printf("%.1f\n", ms);
    return 0;
}
