// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Listing a large folder: 20,000 files, every seventh an MP3 (in mixed letter
// case) and the others no music at all (the list gathers other audio formats
// too, so they would all be listed there), listed into the drop-down through 打开 and into the list
// through 加入MP3到列表, each against a plain read of the same folder's names, which is the floor
// any listing pays. Median of several runs, warm cache for all.
//   listing_bench FOLDER     (made, filled and removed by the bench)
#include "AnsweringUi.h"
#include "app/MainWindow.h"
#include "core/store/OriginalsStore.h"
#include "platform/LazyAudioService.h"
#include "platform/QtFileService.h"
#include "platform/QtPreferenceStore.h"
#include "platform/TagLibAudioInspector.h"
#include "workflow/ProgramGlobals.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>

namespace {
constexpr int kFiles = 20000;
constexpr int kRuns = 9;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The floor: the names of the folder's entries, read and kept, nothing more.
// The plainest read there is: readdir, every name, nothing else.
double plainRead(const QString& folder) {
    QElapsedTimer timer;
    timer.start();
    std::vector<std::string> names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    while (const dirent* entry = dir ? ::readdir(dir) : nullptr)
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    if (dir)
        ::closedir(dir);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (names.size() != size_t(kFiles))
        std::fprintf(stderr, "listing_bench: read %zu names\n", names.size());
    return ms;
}

// Presses `button` on a fresh window whose settings name `lastFolder` as the
// game chosen last, and times the handler; returns the count the listing
// produced through `listed`.
template <typename Count>
double press(const QString& answer, const QString& dataFolder, const QString& lastFolder,
             const char* button, Count listed, int& count) {
    QtPreferenceStore(dataFolder + QStringLiteral("/settings.conf")).rememberGameFolder(lastFolder);
    ProgramGlobals globals;
    AnsweringUi ui([&answer](const QString&) { return answer; });
    QtFileService files;
    LazyAudioService audio;
    NoCopier copier;
    TagLibAudioInspector inspector;
    QtPreferenceStore preferences(dataFolder + QStringLiteral("/settings.conf"));
    OriginalsStore originals(dataFolder);
    MainWindow window(globals, Services{ui, files, audio, copier, inspector, preferences},
                      originals);
    window.show();
    QCoreApplication::processEvents();
    auto* pressed = window.findChild<QPushButton*>(QString::fromUtf8(button));
    QElapsedTimer timer;
    timer.start();
    pressed->click();
    const double ms = timer.nsecsElapsed() / 1e6;
    count = listed(window);
    return ui.messages == 0 ? ms : -1;
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: listing_bench FOLDER\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString game = root + QStringLiteral("/game");
    const QString music = game + QStringLiteral("/music");
    QDir().mkpath(music);
    QFile(game + QStringLiteral("/soul.exe")).open(QIODevice::WriteOnly);
    const QStringList mp3Endings{QStringLiteral(".mp3"), QStringLiteral(".MP3"),
                                 QStringLiteral(".Mp3")};
    int mp3s = 0;
    for (int i = 0; i < kFiles; ++i) {
        const bool isMp3 = i % 7 == 0;
        const QString name = QStringLiteral("%1 Track %2%3")
                                 .arg(i % 2 ? QStringLiteral("battle") : QStringLiteral("Town"))
                                 .arg(i)
                                 .arg(isMp3   ? mp3Endings[mp3s++ % 3]
                                      : i % 2 ? QStringLiteral(".png")
                                              : QStringLiteral(".json"));
        QFile(music + u'/' + name).open(QIODevice::WriteOnly);
    }

    std::vector<double> floorMs, comboMs, otherGameMs, listMs;
    int comboCount = 0, listCount = 0;
    plainRead(music); // the first read fills the cache for everyone
    for (int run = 0; run < kRuns; ++run) {
        floorMs.push_back(plainRead(music));
        // A player reopening the game chosen last time, and choosing another
        // game than last time (which writes the settings file).
        const auto tracks = [](QWidget& w) { return w.findChild<QComboBox*>()->count(); };
        comboMs.push_back(
            press(game, root + QStringLiteral("/data"), game, "按钮1", tracks, comboCount));
        otherGameMs.push_back(press(game, root + QStringLiteral("/data"),
                                    root + QStringLiteral("/other"), "按钮1", tracks, comboCount));
        listMs.push_back(press(
            music, root + QStringLiteral("/data"), game, "按钮3",
            [](QWidget& w) { return w.findChild<QTreeWidget*>()->topLevelItemCount(); },
            listCount));
    }
    QDir(root).removeRecursively();
    if (comboCount != mp3s || listCount != mp3s) {
        std::fprintf(stderr, "listing_bench: listed %d and %d of %d MP3s\n", comboCount, listCount,
                     mp3s);
        return 1;
    }
    const double floor = median(floorMs);
    std::printf("%-26s %10s %8s\n", "", "ms", "ratio");
    std::printf("%-26s %10.2f %8s\n", "plain read (floor)", floor, "1.00");
    for (const auto& [what, ms] : {std::pair{"into the drop-down", median(comboMs)},
                                   std::pair{"into the list", median(listMs)}})
        std::printf("%-26s %10.2f %8.2f   %s\n", what, ms, ms / floor,
                    ms / floor <= 1.5 ? "met" : "NOT MET");
    const double otherGame = median(otherGameMs);
    std::printf("%-26s %10.2f %8.2f   (information: the settings file is written, and synced)\n",
                "  another game than last", otherGame, otherGame / floor);
    return 0;
}
