// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QMap>
#include <QString>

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
    // file's path. Saves the index again when it had to be brought up to
    // date (a save that fails only has the next use read those records).
    QMap<QString, QString> folders() const;
    // Adds the record just made, `fileName` in the records' folder, of
    // `gameFolder`, so that the next use need not read it.
    void add(const QString& fileName, const QString& gameFolder) const;

    // The index in `bytes`, by file name; empty for anything but an index of
    // this format, and then `found` is false.
    static QMap<QString, QString> decode(const QByteArray& bytes, bool* found = nullptr);

private:
    QString m_folder;
    QString m_path;
};
