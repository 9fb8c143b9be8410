// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/store/GameRecord.h"
#include "platform/FileIdentity.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class RecordIndex;

// A record whose game folder is gone, and whose every replaced track is in
// this folder under the same name holding what Tessaroon wrote there, belongs
// to this game: the folder was moved or renamed (a Steam library moved to
// another disk), or copied before that. This folder gets a record of its own
// like it; the old one stays until forgotten, so a copy and the moved folder
// can both be restored.
//
// The record such a folder, whose tracks are in `musicFolder`, may take as
// its own, from those in `recordsFolder` (`folders`: the game folder of each,
// by its file's name, RecordIndex's; `ownName`, this folder's own record,
// is left out), with the written files' identities cleared: they are another
// folder's, read once here. None when no record is such.
std::optional<GameRecord> FindMovedRecord(const QString& recordsFolder, const QString& ownName,
                                          const QString& musicFolder,
                                          const QMap<QString, QString>& folders);

// The search above for a game new to the store, which a store of a thousand
// games made look for a thousand folders each time such a game was opened.
// A search that finds nothing notes where it looked: the folders whose
// listing held all their games (a Steam library's common folder), as they
// were then, and the games it had to look up one by one. The next search
// looks up only those, and the games added to the index since, for as long
// as the index was not saved whole again and each noted folder is as it was:
// a game taken out of one, or renamed, changes it. A folder changed in the
// seconds before it was listed is not noted, as a change in the same tick of
// its clock would not show. The note is input too: one that is not as it is
// written is not believed.
class MovedGameSearch {
public:
    MovedGameSearch(QString recordsFolder, QString notePath, const RecordIndex& index);

    // As FindMovedRecord; `folders` gives the index's folders, asked for only
    // when the note does not hold.
    std::optional<GameRecord> find(const QString& ownName, const QString& musicFolder,
                                   const std::function<QMap<QString, QString>()>& folders) const;
    // The same where the note holds, reading only; nothing is written.
    struct Noted {
        bool held = false; // whether the note held: else nothing is told
        std::optional<GameRecord> moved;
    };
    Noted findWhereNoted(const QString& ownName, const QString& musicFolder) const;

    struct ListedFolder {
        QString path;
        FileIdentity identity;
    };
    struct Note {
        FileIdentity index; // the index saved whole, when the search was
        QList<ListedFolder> listed;
        QMap<QString, QString> lone; // record file -> game folder
        QSet<QString> added;         // the index's additions then, by file
    };
    static constexpr qint64 kMaxNoteBytes = 64 * 1024 * 1024;
    static QByteArray encodeNote(const Note& note);
    // None for anything but a note as encodeNote writes it.
    static std::optional<Note> decodeNote(const QByteArray& bytes);

private:
    std::optional<Note> heldNote(const FileIdentity& index) const;
    void keepNote(const Note& note) const;

    QString m_records;
    QString m_notePath;
    const RecordIndex& m_index;
};
