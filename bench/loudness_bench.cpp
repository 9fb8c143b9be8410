// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Loudness work on one file, in milliseconds:
//   loudness_bench measure FILE        decoding and measuring it
//   loudness_bench copy FILE TARGET    the safe copy over TARGET
//   loudness_bench match FILE TARGET   working out a gain change of -3 steps
//                                      and writing the changed copy
#include "core/Loudness.h"
#include "core/Mp3GainChange.h"
#include "platform/SafeFileCopier.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const auto noProgress = [](std::int64_t, std::int64_t) { return Progress::Continue; };
    QElapsedTimer timer;
    timer.start();
    bool ok = false;
    if (args.size() == 2 && args[0] == QStringLiteral("measure")) {
        Loudness loudness;
        ok = MeasureLoudness(args[1], loudness).ok();
    } else if (args.size() == 3 && args[0] == QStringLiteral("copy")) {
        SafeFileCopier copier;
        ok = copier.copyReplacing(args[1], args[2], noProgress).ok();
    } else if (args.size() == 3 && args[0] == QStringLiteral("match")) {
        GainChange change;
        SafeFileCopier copier;
        ok = PlanGainChange(args[1], -3, change).ok() &&
             copier.copyReplacing(args[1], args[2], noProgress, change.patches).ok();
    } else {
        std::fprintf(stderr, "usage: loudness_bench measure FILE | copy|match FILE TARGET\n");
        return 2;
    }
    if (!ok) {
        std::fprintf(stderr, "loudness_bench: failed\n");
        return 1;
    }
    std::printf("%.1f\n", timer.nsecsElapsed() / 1e6);
    return 0;
}
