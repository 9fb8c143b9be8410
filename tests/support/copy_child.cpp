// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Runs one safe copy, or the keeping of one original, in a process of its own,
// so a test can limit its file size or kill it in mid-copy.
//   copy_child SOURCE TARGET          copy, print the failure number, exit 0 on success
//   copy_child SOURCE TARGET --hang   copy the first chunk, print "copying", then wait to be killed
//   copy_child --keep GAME TRACK TRACKPATH STORE
//                                     keep TRACK's original in STORE; half way through
//                                     print "keeping" and wait to be killed
#include "core/store/OriginalsStore.h"
#include "platform/SafeFileCopier.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {
[[noreturn]] void waitToBeKilled(const char* word) {
    std::puts(word);
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 6 && std::strcmp(argv[1], "--keep") == 0) {
        OriginalsStore store(QString::fromLocal8Bit(argv[5]));
        const QString track = QString::fromLocal8Bit(argv[4]);
        // The track is read once to hash it, 1 MiB at a time. Kept by a copy
        // (a store on another file system), it is read again as it is copied:
        // wait in the middle of that copy. Kept by a link, it is not read
        // again: wait once it is kept, before the record names it.
        const qint64 hashTurns = (QFileInfo(track).size() + (1 << 20) - 1) >> 20;
        qint64 turns = 0;
        std::optional<KeptTrack> before;
        const Result result = store.prepareReplacement(
            QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), track,
            [](QString&) -> Result { waitToBeKilled("keeping"); },
            [&turns, hashTurns] {
                if (++turns > hashTurns + 1)
                    waitToBeKilled("keeping");
                return true;
            },
            before);
        return result.ok() ? 0 : 1;
    }
    if (argc < 3)
        return 2;
    const bool hang = argc > 3 && std::strcmp(argv[3], "--hang") == 0;
    SafeFileCopier copier;
    const Result result =
        copier.copyReplacing(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                             [hang](std::int64_t, std::int64_t copied) {
                                 if (hang && copied > 0)
                                     waitToBeKilled("copying");
                                 return Progress::Continue;
                             });
    std::printf("%d\n", static_cast<int>(result.failure));
    return result.ok() ? 0 : 1;
}
