// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/FileIdentity.h"

#include <QMap>
#include <QString>

#include <mutex>
#include <optional>

// Which game folder each record file is of, so that finding a game's records
// under other spellings, or the record of a game that was moved, reads only
// the records that may be those, not every game's. A record's file is named
// for its game folder, so what the index says of a file holds for as long as
// the file is there: at each use the index is checked against the names in
// the records' folder, records it does not know are read and added, and
// files gone are dropped. It is input like the rest of the store: one that is
// missing, damaged or too large is made again from the records. It is only
// ever a shortcut to the records, never what decides that a kept file goes.
class RecordIndex {
public:
    // A file larger than the index of any store could be.
    static constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

    // The index at `path` of the records in `recordsFolder`.
    RecordIndex(QString recordsFolder, QString path);

    // The game folder of every record file there that can be read, by the
    // file's name. Saves the index again when it had to be brought up to
    // date (a save that fails only has the next use read those records).
    QMap<QString, QString> folders() const;
    // How many records there are, as the index last read or saved here
    // says, or else a glance at it, or else folders().
    qsizetype count() const;
    // Adds the record just made, `fileName` in the records' folder, of
    // `gameFolder`, so that the next use need not read it; `wasCurrent`,
    // what isCurrent said before it was made.
    void add(const QString& fileName, const QString& gameFolder, bool wasCurrent = false) const;
    // Whether the records' folder and the index are as they were when the
    // index last named every record there and no other: nothing was made,
    // removed or renamed there since, nor the index changed. The folder is
    // stamped then (StampFolder), so that this holds within a clock tick too;
    // never where the folder cannot be stamped.
    bool isCurrent() const;
    // After a record the index knows was written again, with what isCurrent
    // said before: the index still names every record, and the folder is
    // stamped again.
    void rewritten(bool wasCurrent) const;

    // What the index tells without being read whole, while it names every
    // record there and no other (isCurrent): the spelling keys of the
    // records it was saved with, and the records added since. Enough to
    // know that no other record is of a folder, and how many there are.
    struct Glance {
        FileIdentity saved;               // the index saved whole, as read
        QByteArray spellingKeys;          // sorted, kKeyBytes each, big-endian
        QMap<QString, QString> additions; // by file name, as folders() gives
        // How many records there are.
        qsizetype count() const;
        // How many of the records saved whole have this spelling key.
        qsizetype savedWithKey(quint64 key) const;
    };
    // None when the index is not current, or not of this format.
    std::optional<Glance> glance() const;
    // The sorted spelling keys at the head of an index in `bytes`; none for
    // anything but an index of this format whose keys are in order.
    static std::optional<QByteArray> decodeSpellingKeys(const QByteArray& bytes);
    // One number for every spelling of a folder that a comparison ignoring
    // letter case finds equal (and, rarely, for others too).
    static quint64 spellingKey(const QString& folder);

    // The index in `bytes`, by file name; empty for anything but an index of
    // this format, and then `found` is false.
    static QMap<QString, QString> decode(const QByteArray& bytes, bool* found = nullptr);
    // The records added since the index was saved whole, from `bytes`, into
    // `known`; says how many whole ones there were.
    static qsizetype decodeAdditions(const QByteArray& bytes, QMap<QString, QString>& known);

    // What the records' folder and the index's files were when the index was
    // last known to name every record there and no other (see isCurrent).
    struct Stamp {
        FileIdentity folder;
        FileIdentity index;
        FileIdentity additions;
    };
    static QByteArray encodeStamp(const Stamp& stamp);
    // The stamp in `bytes`; none for anything but one as encodeStamp writes.
    static std::optional<Stamp> decodeStamp(const QByteArray& bytes);

private:
    // The index as saved, by file name (see folders); `found` is false
    // when there is none of this format.
    QMap<QString, QString> saved(bool* found = nullptr) const;
    // Appends a record made while the index was current to the additions;
    // false when it cannot be, or they are to be folded into the index.
    bool appendAddition(const QString& fileName, const QString& gameFolder) const;
    // Saves `known` as the index, and remembers it as the one saved.
    void keep(const QMap<QString, QString>& known) const;
    // Notes that the index names every record in the folder, which was
    // `stamped` before it was read; unless it changed since.
    void writeStamp(const FileIdentity& stamped) const;

    // Additions past this many are folded into the index.
    static constexpr qsizetype kAdditionsBeforeFolding = 64;
    // Three identities' numbers, and room.
    static constexpr qint64 kMaxStampBytes = 1024;

    QString m_folder;
    QString m_path;
    // Records made since the index was last saved whole, one appended for
    // each: beside it, named for it.
    QString m_additionsPath;
    // What the folder and the index's files were when the index last named
    // every record there: beside it, named for it.
    QString m_stampPath;
    // The index last read or saved here, and the files it was then.
    mutable std::mutex m_guard;
    mutable bool m_cached = false;
    mutable FileIdentity m_seen;
    mutable FileIdentity m_seenAdditions;
    mutable QMap<QString, QString> m_known;
    mutable qsizetype m_additions = 0;
};
