// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The longest time the real window goes without an event-loop turn while it
// measures the loudness of a game's 2,857 tracks in the background, and while
// it replaces a track with its loudness matched. A timer asks for a turn
// every millisecond; the gap is the longest time between two of its calls,
// work on the window's own thread before and after the replacement included.
//   window_gap_bench FOLDER TONE.mp3 SONG.mp3 TRACK.mp3
//     (FOLDER made and removed by the bench; SONG and TRACK long MP3s of one
//     format, TRACK the game's track the song replaces)
#include "AnsweringUi.h"
#include "app/MainWindow.h"
#include "core/store/OriginalsStore.h"
#include "platform/LazyAudioService.h"
#include "platform/QtFileService.h"
#include "platform/QtPreferenceStore.h"
#include "platform/SafeFileCopier.h"
#include "platform/TagLibAudioInspector.h"
#include "session/Texts.h"
#include "workflow/ProgramGlobals.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

namespace {
constexpr int kTracks = 2857;

// The tone's frames with an ID3v1 tag of its own: every track's bytes
// differ, so each is measured, none found by the content of another.
bool makeTrack(const QString& path, const QByteArray& tone, int number) {
    QByteArray tag("TAG");
    tag += QByteArray::number(number).leftJustified(30, ' ');
    tag = tag.leftJustified(128, '\0');
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(tone) == tone.size() &&
           file.write(tag) == tag.size();
}

// Calls to the timer, and the longest time between two of them since `reset`.
class TurnWatch {
public:
    TurnWatch() {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    void reset() {
        m_last = m_clock.nsecsElapsed();
        m_longest = 0;
    }
    double longestMs() const { return m_longest / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: window_gap_bench FOLDER TONE.mp3 SONG.mp3 TRACK.mp3\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString game = root + QStringLiteral("/game");
    const QString music = game + QStringLiteral("/music");
    const QString songs = root + QStringLiteral("/songs");
    QDir().mkpath(music);
    QDir().mkpath(songs);
    QFile(game + QStringLiteral("/soul.exe")).open(QIODevice::WriteOnly);
    QFile tone(QString::fromLocal8Bit(argv[2]));
    if (!tone.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray toneBytes = tone.readAll();
    for (int i = 0; i < kTracks; ++i)
        if (!makeTrack(music + QStringLiteral("/track %1.mp3").arg(i, 4, 10, QLatin1Char('0')),
                       toneBytes, i))
            return 1;
    // The song and the track it replaces, the track named to come first.
    if (!QFile::copy(QString::fromLocal8Bit(argv[4]), music + QStringLiteral("/a match.mp3")) ||
        !QFile::copy(QString::fromLocal8Bit(argv[3]), songs + QStringLiteral("/song.mp3")))
        return 1;

    const QString data = root + QStringLiteral("/data");
    QtPreferenceStore preferences(data + QStringLiteral("/settings.conf"));
    preferences.rememberMatchLoudness(true);
    ProgramGlobals globals;
    AnsweringUi ui(
        [&](const QString& title) { return title == Texts::kMp3FolderDialogTitle ? songs : game; },
        Texts::kReplaced);
    QtFileService files;
    LazyAudioService audio;
    SafeFileCopier copier;
    TagLibAudioInspector inspector;
    OriginalsStore originals(data + QStringLiteral("/originals"));
    int failed = 0;
    double measuring = 0, replacing = 0;
    {
        MainWindow window(globals, Services{ui, files, audio, copier, inspector, preferences},
                          originals);
        window.show();
        QCoreApplication::processEvents();
        TurnWatch watch;

        // Choosing the game starts measuring its tracks in the background.
        window.findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
        QElapsedTimer waited;
        waited.start();
        while (!window.measuringLoudness() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const bool started = window.measuringLoudness();
        watch.reset();
        while (window.measuringLoudness() && waited.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        measuring = watch.longestMs();
        if (!started || window.measuringLoudness()) {
            std::fprintf(stderr, "window_gap_bench: the tracks were not measured\n");
            ++failed;
        }

        // The song replaces the first track, as loud as it.
        window.findChild<QPushButton*>(QStringLiteral("按钮3"))->click();
        auto* list = window.findChild<QTreeWidget*>();
        list->setCurrentItem(list->topLevelItem(0));
        window.findChild<QComboBox*>()->setCurrentIndex(0);
        QCoreApplication::processEvents();
        watch.reset();
        window.findChild<QPushButton*>(QStringLiteral("按钮4"))->click();
        replacing = watch.longestMs();
        window.close();
    }
    QDir(root).removeRecursively();
    if (failed > 0 || ui.messages > 0)
        return 1;
    std::printf("  %-40s %7.1f ms  %s\n", "measuring 2,857 tracks in the background", measuring,
                measuring < 16.0 ? "met" : "NOT MET");
    std::printf("  %-40s %7.1f ms  %s\n", "a replacement, loudness matched", replacing,
                replacing < 16.0 ? "met" : "NOT MET");
    return 0;
}
