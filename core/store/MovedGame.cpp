// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/store/MovedGame.h"

#include "core/store/RecordFile.h"
#include "core/store/RecordIndex.h"
#include "core/store/TrackReconciler.h"
#include "platform/FolderEntries.h"

#include <QCborArray>
#include <QCborValue>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <chrono>
#include <utility>
#include <vector>

namespace {
// Which game folders of the records are surely still there, from a listing
// of each folder that holds many of them (a Steam library's common folder)
// rather than a look-up of every game's folder: a store of a thousand games
// looked a thousand paths up each time a game new to it was opened. Only a
// folder listed as one, not a link, counts: anything else is for the caller
// to look up. A folder with many more entries than games is not listed.
class FoldersThere {
public:
    explicit FoldersThere(const QMap<QString, QString>& folders) {
        QHash<QString, int> games;
        for (const QString& folder : folders)
            if (const QString parent = parentOf(folder); !parent.isEmpty())
                ++games[parent];
        for (auto it = games.cbegin(); it != games.cend(); ++it) {
            if (it.value() < kListedFrom)
                continue;
            // Looked at before it is read: a change while it is read shows.
            const FileIdentity before = IdentityOfFolder(it.key());
            std::vector<FolderEntry> entries;
            if (!ReadFolderEntries(it.key(), entries, qsizetype(it.value()) * kEntriesPerGame))
                continue;
            m_identities.insert(it.key(), before);
            QSet<QString>& names = m_listed[it.key()];
            for (const FolderEntry& entry : entries)
                if (entry.kind == EntryKind::Folder)
                    names.insert(entry.name);
        }
    }

    bool surely(const QString& folder) const {
        const QString parent = parentOf(folder);
        const auto listed = m_listed.constFind(parent);
        return listed != m_listed.cend() && listed->contains(folder.mid(parent.size() + 1));
    }

    // The folders listed that had not changed for a while before
    // `listedAtNs`, as they were: a folder changed within the tick of its
    // clock after it was looked at would look as it did.
    QList<MovedGameSearch::ListedFolder> settled(qint64 listedAtNs) const {
        // FAT keeps a folder's time to two seconds, the coarsest of any.
        constexpr qint64 kCoarsestTickNs = 2'000'000'000;
        QList<MovedGameSearch::ListedFolder> settled;
        for (auto it = m_identities.cbegin(); it != m_identities.cend(); ++it) {
            const FileIdentity& identity = it.value();
            if (identity.valid &&
                std::max(identity.modifiedNs, identity.changedNs) < listedAtNs - kCoarsestTickNs)
                settled.append({it.key(), identity});
        }
        return settled;
    }

    // The folder that holds `folder`; empty for one at the top of its
    // volume ("/games", "C:/Games"), which is looked up as it is.
    static QString parentOf(const QString& folder) {
        const qsizetype slash = folder.lastIndexOf(u'/');
        if (slash <= 0 || slash + 1 >= folder.size())
            return {};
        const QString parent = folder.left(slash);
        if (parent.endsWith(u':') || !parent.contains(u'/'))
            return {};
        return parent;
    }

private:
    // Fewer games than this in one folder are looked up one by one.
    static constexpr int kListedFrom = 8;
    static constexpr qsizetype kEntriesPerGame = 16;

    QHash<QString, QSet<QString>> m_listed;
    QHash<QString, FileIdentity> m_identities; // of each folder listed, before
};

// A record's file as the records' folder names it: nothing that leads
// elsewhere, whatever an index or a note says.
bool isRecordName(const QString& name) {
    return name.endsWith(QStringLiteral(".json")) && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.startsWith(u'.');
}

std::optional<GameRecord> movedAmong(const QString& recordsFolder, const QString& ownName,
                                     const QString& musicFolder,
                                     const QMap<QString, QString>& folders,
                                     const FoldersThere& there) {
    for (auto it = folders.begin(); it != folders.end(); ++it) {
        if (it.key() == ownName || !isRecordName(it.key()) || it.value().isEmpty() ||
            there.surely(it.value()) || QFileInfo::exists(it.value()))
            continue;
        GameRecord other;
        if (!RecordFile::read(recordsFolder + u'/' + it.key(), other).ok() ||
            other.tracks.isEmpty() || other.gameFolder.isEmpty() ||
            QFileInfo::exists(other.gameFolder))
            continue;
        int matched = 0;
        bool all = true;
        for (const KeptTrack& kept : other.tracks) {
            if (!kept.hasReplacement())
                continue;
            if (ReconcileTrack(kept, musicFolder + kept.trackName).holds != TrackHolds::Written) {
                all = false;
                break;
            }
            ++matched;
        }
        if (!all || matched == 0)
            continue;
        for (KeptTrack& kept : other.tracks)
            kept.written = {};
        return other;
    }
    return std::nullopt;
}

qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

QCborArray encodedIdentity(const FileIdentity& identity) {
    return {qint64(identity.device), qint64(identity.file), identity.size, identity.modifiedNs,
            identity.changedNs};
}

std::optional<FileIdentity> decodedIdentity(const QCborValue& value) {
    const QCborArray numbers = value.toArray();
    if (!value.isArray() || numbers.size() != 5)
        return std::nullopt;
    for (const QCborValue& number : numbers)
        if (!number.isInteger())
            return std::nullopt;
    FileIdentity identity;
    identity.valid = true;
    identity.device = quint64(numbers.at(0).toInteger());
    identity.file = quint64(numbers.at(1).toInteger());
    identity.size = numbers.at(2).toInteger();
    identity.modifiedNs = numbers.at(3).toInteger();
    identity.changedNs = numbers.at(4).toInteger();
    return identity;
}

constexpr qint64 kNoteVersion = 1;
} // namespace

std::optional<GameRecord> FindMovedRecord(const QString& recordsFolder, const QString& ownName,
                                          const QString& musicFolder,
                                          const QMap<QString, QString>& folders) {
    return movedAmong(recordsFolder, ownName, musicFolder, folders, FoldersThere(folders));
}

MovedGameSearch::MovedGameSearch(QString recordsFolder, QString notePath, const RecordIndex& index)
    : m_records(std::move(recordsFolder)), m_notePath(std::move(notePath)), m_index(index) {}

MovedGameSearch::Noted MovedGameSearch::findWhereNoted(const QString& ownName,
                                                       const QString& musicFolder) const {
    const std::optional<RecordIndex::Glance> glance = m_index.glance();
    if (!glance)
        return {};
    const std::optional<Note> note = heldNote(glance->saved);
    if (!note)
        return {};
    QSet<QString> listed;
    for (const ListedFolder& folder : note->listed)
        listed.insert(folder.path);
    QMap<QString, QString> looked = note->lone;
    // A record is made for a game folder that is there. One added since the
    // note, in a folder as it was then, is there still.
    for (auto it = glance->additions.cbegin(); it != glance->additions.cend(); ++it)
        if (!note->added.contains(it.key()) && !listed.contains(FoldersThere::parentOf(it.value())))
            looked.insert(it.key(), it.value());
    return {true, FindMovedRecord(m_records, ownName, musicFolder, looked)};
}

std::optional<GameRecord>
MovedGameSearch::find(const QString& ownName, const QString& musicFolder,
                      const std::function<QMap<QString, QString>()>& folders) const {
    if (Noted noted = findWhereNoted(ownName, musicFolder); noted.held)
        return std::move(noted.moved);
    const std::optional<RecordIndex::Glance> glance = m_index.glance();
    const qint64 listedAt = nowNs();
    const QMap<QString, QString> all = folders();
    const FoldersThere there(all);
    if (std::optional<GameRecord> moved = movedAmong(m_records, ownName, musicFolder, all, there))
        return moved;
    // Noted only for the index as it was throughout: one made again from the
    // records by this search is noted by the next.
    const std::optional<RecordIndex::Glance> after = m_index.glance();
    if (!after || !glance || !(glance->saved == after->saved) ||
        glance->additions != after->additions) {
        QFile::remove(m_notePath);
        return std::nullopt;
    }
    Note note;
    note.index = after->saved;
    note.listed = there.settled(listedAt);
    QSet<QString> settled;
    for (const ListedFolder& folder : std::as_const(note.listed))
        settled.insert(folder.path);
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        if (!settled.contains(FoldersThere::parentOf(it.value())) || !there.surely(it.value()))
            note.lone.insert(it.key(), it.value());
    for (auto it = after->additions.cbegin(); it != after->additions.cend(); ++it)
        note.added.insert(it.key());
    // Without a folder listed, the note would only say to look at every one.
    if (note.listed.isEmpty())
        QFile::remove(m_notePath);
    else
        keepNote(note);
    return std::nullopt;
}

std::optional<MovedGameSearch::Note> MovedGameSearch::heldNote(const FileIdentity& index) const {
    QByteArray bytes;
    bool found = false;
    if (!RecordFile::readBytes(m_notePath, kMaxNoteBytes, bytes, found).ok() || !found)
        return std::nullopt;
    std::optional<Note> note = decodeNote(bytes);
    if (!note || !(note->index == index))
        return std::nullopt;
    for (const ListedFolder& folder : std::as_const(note->listed))
        if (!(IdentityOfFolder(folder.path) == folder.identity))
            return std::nullopt;
    return note;
}

void MovedGameSearch::keepNote(const Note& note) const {
    // Not flushed: a note a power cut loses, or cuts short, has the next
    // search look everywhere.
    if (!RecordFile::overwrite(m_notePath, encodeNote(note)))
        QFile::remove(m_notePath);
}

QByteArray MovedGameSearch::encodeNote(const Note& note) {
    QCborArray listed;
    for (const ListedFolder& folder : note.listed)
        listed << folder.path << encodedIdentity(folder.identity);
    QCborArray lone;
    for (auto it = note.lone.cbegin(); it != note.lone.cend(); ++it)
        lone << it.key() << it.value();
    QCborArray added;
    for (const QString& name : note.added)
        added << name;
    return QCborArray{kNoteVersion, encodedIdentity(note.index), listed, lone, added}
        .toCborValue()
        .toCbor();
}

std::optional<MovedGameSearch::Note> MovedGameSearch::decodeNote(const QByteArray& bytes) {
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(bytes, &error);
    const QCborArray parts = value.toArray();
    if (error.error != QCborError::NoError || !value.isArray() || parts.size() != 5 ||
        !parts.at(0).isInteger() || parts.at(0).toInteger() != kNoteVersion ||
        !parts.at(2).isArray() || !parts.at(3).isArray() || !parts.at(4).isArray())
        return std::nullopt;
    Note note;
    const std::optional<FileIdentity> index = decodedIdentity(parts.at(1));
    if (!index)
        return std::nullopt;
    note.index = *index;
    const QCborArray listed = parts.at(2).toArray();
    const QCborArray lone = parts.at(3).toArray();
    if (listed.size() % 2 != 0 || lone.size() % 2 != 0)
        return std::nullopt;
    for (qsizetype i = 0; i < listed.size(); i += 2) {
        const std::optional<FileIdentity> identity = decodedIdentity(listed.at(i + 1));
        if (!listed.at(i).isString() || !identity)
            return std::nullopt;
        note.listed.append({listed.at(i).toString(), *identity});
    }
    for (qsizetype i = 0; i < lone.size(); i += 2) {
        if (!lone.at(i).isString() || !lone.at(i + 1).isString() ||
            !isRecordName(lone.at(i).toString()))
            return std::nullopt;
        note.lone.insert(lone.at(i).toString(), lone.at(i + 1).toString());
    }
    for (const QCborValue& name : parts.at(4).toArray()) {
        if (!name.isString())
            return std::nullopt;
        note.added.insert(name.toString());
    }
    return note;
}
