// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/store/GameRecord.h"
#include "platform/Failure.h"

#include <QString>

// The intents of one batch of changes to a game's record, in one file: each
// intent (a record of the game holding the one entry meant, or the one
// removed) is a line appended and flushed before the change counts on it.
// One file for the batch, where a file per intent would make and remove a
// file for every track: on ext4, every file made soon after many were
// removed costs a scan past each of them, so a restore of a thousand tracks
// spent more time making intent files than writing tracks.
//
// A journal is input like any record: read only as a regular file, up to a
// bound. Its last line may be cut short by a stop while it was appended;
// that intent was never counted on (its change had not gone on) and is left
// out. Any other line that is not a whole record makes the journal damaged.
class IntentJournal {
public:
    // Larger than the intents of any batch of a game's tracks could be; an
    // append past it is refused, and the batch then writes its record.
    static constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

    // A journal to be made in `folder` at the first append.
    explicit IntentJournal(QString folder);

    // Appends `intent` and flushes it; the first append makes the file
    // under a name of its own, lastingly in its folder. StoreUnwritable or
    // StoreFull naming the journal when refused.
    Result append(const GameRecord& intent);
    // The file, once made (empty before).
    const QString& path() const { return m_path; }
    // Removes the file once the record says what it held; the next append
    // makes a new one.
    void remove();

    // Whether the file at `path` is a journal, by its name.
    static bool isJournal(const QString& path);
    // The journal at `path` as one record: for each track, what its last
    // intent says (the entry meant, or the one removed). RecordDamaged or
    // RecordUnreadable, naming `path`, when it cannot be read whole.
    static Result read(const QString& path, GameRecord& intents);
    // The same of a journal's bytes.
    static Result decode(const QByteArray& bytes, GameRecord& intents);

private:
    QString m_folder;
    QString m_path;
    qint64 m_size = 0;
};
