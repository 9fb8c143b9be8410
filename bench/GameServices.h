// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the benchmarks that work on a game share: the real services over a
// store of their own, a job run as the window runs one, and a median.

#include "core/BackgroundJob.h"
#include "core/store/OriginalsStore.h"
#include "platform/QtFileService.h"
#include "platform/SafeFileCopier.h"
#include "platform/TagLibAudioInspector.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

struct BenchServices {
    explicit BenchServices(const QString& store) : originals(store) {}
    QtFileService files;
    SafeFileCopier copier;
    TagLibAudioInspector inspector;
    OriginalsStore originals;
};

inline Result runJob(const std::function<Result(JobProgress&)>& job) {
    return RunJobWhileWaiting<Result>(
        job, [](std::int64_t, std::int64_t) { return Progress::Continue; },
        [] { return Progress::Continue; });
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// "NAME FOLDER TONE.mp3 N...": FOLDER made empty, the tone's bytes and the
// counts, each above 0; false, with `usage` said, when they are not that.
inline bool readBenchArguments(int argc, char** argv, const char* usage, QString& root,
                               QByteArray& tone, std::vector<int>& counts) {
    QFile toneFile(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    if (argc < 4 || !toneFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return false;
    }
    tone = toneFile.readAll();
    for (int a = 3; a < argc; ++a) {
        counts.push_back(std::atoi(argv[a]));
        if (counts.back() <= 0) {
            std::fprintf(stderr, "usage: %s\n", usage);
            return false;
        }
    }
    root = QString::fromLocal8Bit(argv[1]);
    QDir(root).removeRecursively();
    return QDir().mkpath(root);
}

// The name of a bench game's track `i`: track00.mp3, track01.mp3, ...
inline QString benchTrackName(int i) {
    return QStringLiteral("track%1.mp3").arg(i, 2, 10, QLatin1Char('0'));
}

// A game at `folder` with `tracks` tracks, each `frames` and its number (so
// that no two are the same bytes).
inline QString makeBenchGame(const QString& folder, const QByteArray& frames, int tracks) {
    QDir().mkpath(folder + QStringLiteral("/music"));
    QFile exe(folder + QStringLiteral("/soul.exe"));
    exe.open(QIODevice::WriteOnly);
    exe.write("MZ");
    for (int i = 0; i < tracks; ++i) {
        QFile track(folder + QStringLiteral("/music/") + benchTrackName(i));
        track.open(QIODevice::WriteOnly);
        track.write(frames + QByteArray::number(i));
    }
    return folder;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
