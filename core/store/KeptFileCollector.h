// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/store/GameRecord.h"
#include "core/store/KeptFiles.h"
#include "platform/Failure.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class RecordIndex;

// What of the kept files goes once no record names it: what a change lets
// go of, and what a process stopped between keeping a file and writing the
// record that names it left. A kept file goes only when every record could
// be read and no intent names it. Called under the store's lock.
class KeptFileCollector {
public:
    // Every kept file an intent names; `unreadable` when one cannot be read.
    using IntendedDigests = std::function<QSet<QString>(bool& unreadable)>;

    // A store of more records than this notes the kept files a change lets
    // go of, rather than reading every record to see whether another game
    // names them; the sweep looks at them once this many are noted (or one
    // for every few records, so that a store of many games reads a few
    // records for each, not every record for each 64), or this many bytes,
    // or a day has passed.
    static constexpr qsizetype kRecordsReadAtOnce = 16;
    static constexpr qsizetype kReleasedBeforeSweep = 64;
    static constexpr qsizetype kRecordsPerReleased = 4;
    static constexpr qsizetype kMostReleasedBeforeSweep = 4096;
    static constexpr qint64 kReleasedSizeBeforeSweep = 256LL * 1024 * 1024;
    static constexpr std::chrono::seconds kSweepInterval{24 * 60 * 60};
    // How many let go of bring the sweep, in a store of `gameCount` records.
    static qsizetype releasedBeforeSweep(qsizetype gameCount);

    // The store at `root`, its records in `recordsFolder` as `index` knows
    // them, its kept files `kept`.
    KeptFileCollector(QString root, QString recordsFolder, KeptFiles& kept,
                      const RecordIndex& index, IntendedDigests intended);

    // Drops those of `digests` that no record names; `written`, the record
    // of the change just made as it is on disk, is asked first.
    Result dropIfUnreferenced(QSet<QString> digests, const GameRecord* written = nullptr);
    // Drops every kept file no record names and older than the newest record,
    // and what a stopped keep left.
    Result sweep();
    // Whether a day has passed since the last sweep (or none is known).
    bool sweepIsDue() const;

private:
    // Every kept file a record or an intent names, and the time the newest
    // record was written; none when a record or an intent cannot be read.
    std::optional<QSet<QString>> namedDigests(QDateTime* newest = nullptr) const;
    // Notes `digests` as let go of, for the sweep, in a store of
    // `gameCount` records; true when enough has been let go (or the list
    // cannot be read) that the sweep should run now.
    bool noteReleased(const QSet<QString>& digests, qsizetype gameCount);
    // The most lines, and room.
    static constexpr qint64 kMaxReleasedBytes = 1024 * 1024;

    QString m_root;
    QString m_recordsFolder;
    KeptFiles& m_kept;
    const RecordIndex& m_index;
    IntendedDigests m_intended;
};
