// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/store/OriginalsStore.h"

#include "core/store/IntentJournal.h"
#include "core/store/KeptFileCollector.h"
#include "core/store/MovedGame.h"
#include "core/store/RecordFile.h"
#include "core/store/RecordIndex.h"
#include "core/store/StoreLock.h"
#include "platform/FileIdentity.h"
#include "platform/FileSpelling.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <mutex>
#include <utility>

namespace {
const QString kObjects = QStringLiteral("objects");
const QString kDiscarded = QStringLiteral("discarded");
const QString kGames = QStringLiteral("games");
const QString kLockName = QStringLiteral("lock");
const QString kWorking = QStringLiteral("working");
const QString kIntents = QStringLiteral("intents");
const QString kIndex = QStringLiteral("index");
const QString kGamesThere = QStringLiteral("index-games-there");
// A second replacement of one track waits this long for the first: a copy of
// a very large track to a slow disk.
constexpr std::chrono::milliseconds kWorkPatience{10 * 60 * 1000};

// The game folder as one spelling, whatever way the user reached it: the
// record of a game is found under any spelling that leads to its folder.
QString canonicalGameFolder(const QString& gameFolder) {
    return FinalFolderPath(gameFolder);
}

// Whether a record made for `recorded` may be one of `final`'s under another
// spelling. Records were keyed by the folder with its links resolved but
// spelled as typed: on Linux such spellings differ only in letter case,
// which spares looking at every other game's folder; on Windows a drive
// letter mapped onto a folder spells it wholly otherwise.
bool maySpellTheSameFolder(const QString& recorded, const QString& final) {
#ifdef Q_OS_WIN
    Q_UNUSED(final);
    return !recorded.isEmpty();
#else
    // Folding keeps every character as long as it was: another length is
    // another folder, known without comparing a thousand games' letters.
    return recorded.size() == final.size() && recorded.compare(final, Qt::CaseInsensitive) == 0;
#endif
}

} // namespace

OriginalsStore::TrackWork::TrackWork(const OriginalsStore& store, const QString& gameFolder,
                                     const QString& trackName) {
    // A batch of this game holds the store's lock until its work is done,
    // and nobody touches a track before a change of its record, which waits
    // for that lock: only work that began before the batch is in the way.
    // Without any, the track's own lock is not needed, and a batch of a
    // thousand tracks spares making and removing a file for each.
    if (store.batchOf(gameFolder) && !store.isBeingWorkedOn(gameFolder, trackName))
        return;
    m_lock = std::make_unique<StoreLock>(store.workLockPath(gameFolder, trackName), kWorkPatience);
}

OriginalsStore::TrackWork::~TrackWork() = default;

const Result& OriginalsStore::TrackWork::result() const {
    static const Result held;
    return m_lock ? m_lock->result() : held;
}

QString OriginalsStore::workLockPath(const QString& gameFolder, const QString& trackName) const {
    const QByteArray key = QCryptographicHash::hash(
        (canonicalGameFolder(gameFolder) + u'/' + trackName).toUtf8(), QCryptographicHash::Sha256);
    return m_root + u'/' + kWorking + u'/' + QString::fromLatin1(key.toHex()) +
           QStringLiteral(".lock");
}

// A work lock that cannot be taken at once, held or not checkable, counts as
// work under way: that entry is left as it is.
bool OriginalsStore::isBeingWorkedOn(const QString& gameFolder, const QString& trackName) const {
    const QString path = workLockPath(gameFolder, trackName);
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return false;
    return !StoreLock(path, std::chrono::milliseconds(0)).held();
}

// A batch's state: the lock and the record it holds, what its changes let
// go of, and the journal of the intents that wait for the record.
struct OriginalsStore::BatchState {
    explicit BatchState(const QString& intents) : journal(intents) {}
    std::unique_ptr<StoreLock> lock;
    QString gameFolder; // canonical
    mutable std::mutex mutex;
    GameRecord record;  // guarded by `mutex`
    GameRecord written; // the record on disk
    QSet<QString> mayDrop;
    IntentJournal journal;
    QMap<QString, KeptTrack> noted; // the entry each track's last intent holds
};

OriginalsStore::OriginalsStore(QString root)
    : m_root(std::move(root)), m_kept(m_root + u'/' + kObjects, m_root + u'/' + kDiscarded),
      m_index(std::make_unique<RecordIndex>(m_root + u'/' + kGames, m_root + u'/' + kIndex)),
      m_collector(std::make_unique<KeptFileCollector>(
          m_root, m_root + u'/' + kGames, m_kept, *m_index,
          [this](bool& unreadable) { return intendedDigests(unreadable); })) {}

OriginalsStore::~OriginalsStore() = default;

OriginalsStore::Batch::Batch(OriginalsStore& store, const QString& gameFolder) : m_store(store) {
    if (store.activeBatch())
        return; // one at a time; the inner one's changes are the outer one's
    auto state = std::make_shared<BatchState>(store.m_root + u'/' + kIntents);
    state->lock = std::make_unique<StoreLock>(store.m_root + u'/' + kLockName, kChangePatience);
    if (!state->lock->held())
        return;
    state->gameFolder = canonicalGameFolder(gameFolder);
    if (!store.read(gameFolder, state->record).ok())
        return;
    state->written = state->record;
    const std::lock_guard guard(store.m_batchGuard);
    store.m_batch = std::move(state);
    m_owns = true;
}

OriginalsStore::Batch::~Batch() {
    const Result ended = end();
    Q_UNUSED(ended); // said to no one: the intents hold what the record lacks
}

Result OriginalsStore::Batch::end() {
    if (m_ended || !m_owns)
        return {};
    m_ended = true;
    const Result written = m_store.writeBatch();
    // Any intents left (the record could not be written) are taken in at
    // the next settle; the lock goes with the state.
    const std::lock_guard guard(m_store.m_batchGuard);
    m_store.m_batch.reset();
    return written;
}

std::shared_ptr<OriginalsStore::BatchState> OriginalsStore::activeBatch() const {
    const std::lock_guard guard(m_batchGuard);
    return m_batch;
}

std::shared_ptr<OriginalsStore::BatchState>
OriginalsStore::batchOf(const QString& gameFolder) const {
    std::shared_ptr<BatchState> batch = activeBatch();
    return batch && canonicalGameFolder(gameFolder) == batch->gameFolder ? batch : nullptr;
}

std::optional<GameRecord> OriginalsStore::batchRecord(const QString& gameFolder) const {
    const std::shared_ptr<BatchState> batch = batchOf(gameFolder);
    if (!batch)
        return std::nullopt;
    const std::lock_guard guard(batch->mutex);
    return batch->record;
}

Result OriginalsStore::changeInBatch(const QString& trackName, const Change& edit) {
    const std::shared_ptr<BatchState> held = activeBatch();
    BatchState& batch = *held;
    // The track's entry alone: the rest of the batch's record is neither
    // copied nor compared for each track.
    GameRecord record;
    {
        const std::lock_guard guard(batch.mutex);
        record.gameFolder = batch.record.gameFolder;
        if (const auto it = batch.record.tracks.constFind(trackName);
            it != batch.record.tracks.cend())
            record.tracks.insert(trackName, *it);
    }
    const GameRecord before = record;
    QSet<QString> mayDrop;
    Result edited = edit(record, mayDrop);
    // Dropped once the record is written, and only what no record names.
    batch.mayDrop.unite(mayDrop);
    if (!edited.ok())
        return edited;
    Q_ASSERT(record.tracks.size() <= 1 &&
             (record.tracks.isEmpty() || record.tracks.contains(trackName)));
    {
        const std::lock_guard guard(batch.mutex);
        batch.record.tracks.remove(trackName);
        for (auto it = record.tracks.cbegin(); it != record.tracks.cend(); ++it)
            batch.record.tracks.insert(it.key(), it.value());
    }
    // An entry gone: its intent says so, with the entry as the record on
    // disk holds it, so that only that entry is removed when it is taken in.
    // (One made in this batch has nothing on disk to undo: its intent says
    // so only to stand in for the intent it had before.)
    for (auto it = before.tracks.cbegin(); it != before.tracks.cend(); ++it) {
        if (record.tracks.contains(it.key()))
            continue;
        const bool hadIntent = batch.noted.remove(it.key()) > 0;
        const auto onDisk = batch.written.tracks.constFind(it.key());
        if (onDisk == batch.written.tracks.cend() && !hadIntent)
            continue;
        GameRecord intent;
        intent.gameFolder = batch.gameFolder;
        intent.removed.insert(it.key(),
                              onDisk == batch.written.tracks.cend() ? it.value() : *onDisk);
        if (!batch.journal.append(intent).ok())
            return writeBatch(); // without its intent, the record says it now
    }
    for (const KeptTrack& entry : record.tracks) {
        const auto was = before.tracks.constFind(entry.trackName);
        if (was != before.tracks.cend() && RecordCodec::sameEncoding(*was, entry))
            continue;
        const auto noted = batch.noted.constFind(entry.trackName);
        if (noted != batch.noted.cend() && RecordCodec::sameEncoding(*noted, entry))
            continue;
        if (Result kept = noteIntent(batch.gameFolder, entry); !kept.ok()) {
            // Without its intent the entry must reach the record now.
            return writeBatch();
        }
    }
    return {};
}

// Writes the batch's record if it changed, then lets the intents and the
// kept files let go of go. The batch stays, for any change after.
Result OriginalsStore::writeBatch() {
    const std::shared_ptr<BatchState> held = activeBatch();
    if (!held)
        return {};
    BatchState& batch = *held;
    GameRecord record;
    {
        const std::lock_guard guard(batch.mutex);
        record = batch.record;
    }
    if (!RecordCodec::sameEncoding(record, batch.written)) {
        if (Result saved = write(batch.gameFolder, record); !saved.ok())
            return saved;
        batch.written = record;
    }
    batch.journal.remove();
    batch.noted.clear();
    const Result dropped =
        m_collector->dropIfUnreferenced(std::exchange(batch.mayDrop, {}), &batch.written);
    Q_UNUSED(dropped); // costs only space; a later settle sweeps it
    return {};
}

QString OriginalsStore::defaultRoot() {
    // An absolute TESSAROON_DATA_DIR takes the data folder's place: for a copy
    // that keeps its originals beside it on a removable drive, and on Windows,
    // where nothing else moves the data folder (XDG_DATA_HOME does elsewhere).
    const QString chosen = qEnvironmentVariable("TESSAROON_DATA_DIR");
    const QString data =
        !chosen.isEmpty() && QDir::isAbsolutePath(chosen)
            ? QDir::cleanPath(chosen)
            : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return data + QStringLiteral("/originals");
}

QString OriginalsStore::keptFilePath(const QString& sha256) const {
    return m_kept.pathOf(sha256);
}

QString OriginalsStore::recordPath(const QString& gameFolder) const {
    const QByteArray key = QCryptographicHash::hash(canonicalGameFolder(gameFolder).toUtf8(),
                                                    QCryptographicHash::Sha256);
    return m_root + u'/' + kGames + u'/' + QString::fromLatin1(key.toHex()) +
           QStringLiteral(".json");
}

Result OriginalsStore::read(const QString& gameFolder, GameRecord& record) const {
    if (std::optional<GameRecord> held = batchRecord(gameFolder)) {
        record = std::move(*held);
        return {};
    }
    Result loaded = RecordFile::read(recordPath(gameFolder), record);
    record.gameFolder = canonicalGameFolder(gameFolder);
    return loaded;
}

Result OriginalsStore::write(const QString& gameFolder, const GameRecord& record) {
    GameRecord whole = record;
    whole.gameFolder = canonicalGameFolder(gameFolder);
    const QString path = recordPath(gameFolder);
    const bool made = !QFileInfo::exists(path);
    // Asked before the record's folder changes: the index still names every
    // record after, and says so, only if it did before.
    const bool indexCurrent = m_index->isCurrent();
    Result written = RecordFile::write(path, whole);
    // A new record is indexed at once, while the data disk has room for it
    // and so that the next command need not read it.
    if (written.ok() && !whole.tracks.isEmpty()) {
        if (made)
            m_index->add(QFileInfo(path).fileName(), whole.gameFolder, indexCurrent);
        else
            m_index->rewritten(indexCurrent);
    }
    return written;
}

Result OriginalsStore::change(const QString& gameFolder, const QString& trackName,
                              const Change& edit) {
    if (batchOf(gameFolder))
        return changeInBatch(trackName, edit);
    // A batch holds the lock; another game's record is changed under it.
    std::optional<StoreLock> lock;
    if (!activeBatch()) {
        lock.emplace(m_root + u'/' + kLockName, kChangePatience);
        if (!lock->held())
            return lock->result();
    }
    GameRecord record;
    if (Result loaded = read(gameFolder, record); !loaded.ok())
        return loaded;
    const GameRecord before = record;
    QSet<QString> mayDrop;
    Result edited = edit(record, mayDrop);
    if (edited.ok() && !RecordCodec::sameEncoding(record, before))
        edited = write(gameFolder, record);
    // Whatever the edit kept and then let go of: gone unless some record,
    // this one as written or any other, names it. One that cannot be removed
    // now costs only space: the change is done, and a later settle sweeps it.
    const Result dropped =
        m_collector->dropIfUnreferenced(mayDrop, edited.ok() ? &record : &before);
    Q_UNUSED(dropped);
    return edited;
}

Result OriginalsStore::keptBytes(const QString& gameFolder, qint64& bytes) const {
    bytes = 0;
    GameRecord record;
    if (Result loaded = read(gameFolder, record); !loaded.ok())
        return loaded;
    for (const QString& digest : record.keptDigests())
        bytes += QFileInfo(m_kept.pathOf(digest)).size();
    return {};
}

Result OriginalsStore::keptTracks(const QString& gameFolder, QList<KeptTrack>& tracks) const {
    tracks.clear();
    if (gameFolder.isEmpty())
        return {};
    GameRecord record;
    if (Result loaded = read(gameFolder, record); !loaded.ok())
        return loaded;
    tracks = record.tracks.values();
    return {};
}

Result OriginalsStore::keptTrack(const QString& gameFolder, const QString& trackName,
                                 std::optional<KeptTrack>& kept) const {
    kept.reset();
    if (gameFolder.isEmpty())
        return {};
    GameRecord record;
    if (Result loaded = read(gameFolder, record); !loaded.ok())
        return loaded;
    if (record.tracks.contains(trackName))
        kept = record.tracks.value(trackName);
    return {};
}

Result OriginalsStore::prepareReplacement(const QString& gameFolder, const QString& trackName,
                                          const QString& trackPath, const IncomingDigest& incoming,
                                          const std::function<bool()>& keepGoing,
                                          std::optional<KeptTrack>& before) {
    if (!IsPlainTrackName(trackName))
        return {Failure::TrackNameUnusable, {}, trackPath};
    const Result prepared =
        change(gameFolder, trackName, [&](GameRecord& record, QSet<QString>& mayDrop) -> Result {
            before = record.tracks.contains(trackName)
                         ? std::optional(record.tracks.value(trackName))
                         : std::nullopt;
            KeptTrack kept = before.value_or(KeptTrack{});
            kept.trackName = trackName;
            // Without an entry, whatever the track holds is its original, even
            // bytes Tessaroon wrote into another track or game.
            TrackReading now;
            if (before) {
                now = ReadTrackAgainst(*before, trackPath, keepGoing);
            } else if (Result probed = ReadTrackState(trackPath, now.state, keepGoing);
                       !probed.ok()) {
                return probed;
            } else {
                now.holds = now.state.exists ? TrackHolds::Unknown : TrackHolds::Missing;
            }
            if (now.holds == TrackHolds::Unreadable)
                return now.failure;
            if (!before && now.holds == TrackHolds::Missing) {
                QString ignored;
                return incoming(ignored); // nothing there to keep
            }
            if (now.holds == TrackHolds::Unknown) {
                // The first replacement, or bytes an update or another program put
                // there since: kept as the newest version, the older ones stay.
                TrackContent content = now.state.content;
                if (!content.isLink()) {
                    if (Result keptBytes = m_kept.keep(trackPath, now.state, keepGoing, content);
                        !keptBytes.ok())
                        return keptBytes;
                    mayDrop.insert(content.sha256); // until the record names it
                }
                kept.originals.append(content);
            }
            if (Result digested = incoming(kept.pendingSha256); !digested.ok())
                return digested;
            if (Result noted = noteIntent(gameFolder, kept); !noted.ok())
                return noted;
            record.tracks.insert(trackName, kept);
            return {};
        });
    // The record says it now, lastingly: the intent has served.
    dropIntent(gameFolder, trackName);
    return prepared;
}

Result OriginalsStore::bringInSong(const QString& source, const FileIdentity& before,
                                   const BytePatches& patches,
                                   const std::function<bool(qint64)>& keepGoing,
                                   IncomingSong& song) {
    return m_kept.bringInSong(source, before, patches, keepGoing, song);
}

Result OriginalsStore::flushSong(IncomingSong& song) {
    return m_kept.flushSong(song);
}

Result OriginalsStore::finishReplacement(const QString& gameFolder, const QString& trackName,
                                         const QString& trackPath, bool written,
                                         const std::optional<KeptTrack>& before,
                                         Result* replacementKept, IncomingSong* song,
                                         const SongEdit& edit) {
    if (replacementKept)
        *replacementKept = {};
    return change(gameFolder, trackName, [&](GameRecord& record, QSet<QString>& mayDrop) -> Result {
        if (!record.tracks.contains(trackName))
            return {};
        KeptTrack kept = record.tracks.value(trackName);
        if (!written) {
            takeBack(record, trackName, kept, trackPath, before, mayDrop);
            return {};
        }
        // The older replacement is superseded: its kept bytes may go.
        if (kept.hasReplacement() && kept.lastWrittenSha256 != kept.pendingSha256)
            mayDrop.insert(kept.lastWrittenSha256);
        kept.lastWrittenSha256 = kept.pendingSha256;
        kept.pendingSha256.clear();
        kept.writtenEdit = edit;
        kept.replacedAt = QDateTime::currentDateTimeUtc();
        kept.written = IdentityOf(trackPath);
        const Result keptBytes = keepWritten(trackPath, kept, song);
        if (replacementKept)
            *replacementKept = keptBytes;
        record.tracks.insert(trackName, kept);
        return {};
    });
}

void OriginalsStore::takeBack(GameRecord& record, const QString& trackName, const KeptTrack& kept,
                              const QString& trackPath, const std::optional<KeptTrack>& before,
                              QSet<QString>& mayDrop) {
    // The copy failed and left the track as it was: the entry goes back to
    // how it was. What was kept just now goes only where the track was
    // checked to still hold it; the song brought in for it goes.
    if (!kept.pendingSha256.isEmpty() && kept.pendingSha256 != kept.lastWrittenSha256)
        mayDrop.insert(kept.pendingSha256);
    TrackState now;
    const bool unchanged = ReadTrackState(trackPath, now).ok() && now.exists;
    for (const TrackContent& original : kept.originals) {
        if (before && before->keeps(original))
            continue;
        if (!unchanged || !SameContent(original, now.content))
            return; // kept as it is, pending and all; settling sorts it out
        if (!original.isLink())
            mayDrop.insert(original.sha256);
    }
    if (before)
        record.tracks.insert(trackName, *before);
    else
        record.tracks.remove(trackName);
}

Result OriginalsStore::keepBeforeRestore(const QString& gameFolder, const QString& trackName,
                                         const QString& trackPath,
                                         const std::function<bool()>& keepGoing) {
    const Result kept =
        change(gameFolder, trackName, [&](GameRecord& record, QSet<QString>& mayDrop) -> Result {
            if (!record.tracks.contains(trackName))
                return {Failure::NothingKept, {}, trackPath};
            KeptTrack kept = record.tracks.value(trackName);
            const TrackReading now = ReadTrackAgainst(kept, trackPath, keepGoing);
            if (now.holds == TrackHolds::Unreadable)
                return now.failure;
            if (now.holds != TrackHolds::Unknown)
                return {};
            TrackContent content = now.state.content;
            if (!content.isLink()) {
                if (Result keptBytes = m_kept.keep(trackPath, now.state, keepGoing, content);
                    !keptBytes.ok())
                    return keptBytes;
                mayDrop.insert(content.sha256);
            }
            // Older than the newest, which is the one to write back.
            kept.originals.insert(kept.originals.size() - 1, content);
            if (Result noted = noteIntent(gameFolder, kept); !noted.ok())
                return noted;
            record.tracks.insert(trackName, kept);
            return {};
        });
    dropIntent(gameFolder, trackName);
    return kept;
}

Result OriginalsStore::finishRestore(const QString& gameFolder, const QString& trackName,
                                     const TrackContent& restored) {
    return change(gameFolder, trackName, [&](GameRecord& record, QSet<QString>& mayDrop) -> Result {
        if (!record.tracks.contains(trackName))
            return {};
        KeptTrack kept = record.tracks.value(trackName);
        // A pool's track keeps its one version: the entry stays with the
        // pool, and an entry names at least one version of the game's.
        if (SameContent(kept.newest(), restored) &&
            (kept.pool.isEmpty() || kept.originals.size() > 1)) {
            if (!restored.isLink())
                mayDrop.insert(restored.sha256);
            kept.originals.removeLast();
        }
        if (kept.hasReplacement())
            mayDrop.insert(kept.lastWrittenSha256);
        kept.lastWrittenSha256.clear();
        kept.pendingSha256.clear();
        kept.writtenEdit = {};
        kept.written = {};
        if (kept.originals.isEmpty())
            record.tracks.remove(trackName);
        else
            record.tracks.insert(trackName, kept);
        return {};
    });
}

Result OriginalsStore::addToPool(const QString& gameFolder, const QString& trackName,
                                 const QString& trackPath, QList<PoolAddition>& additions,
                                 const std::function<bool()>& keepGoing) {
    if (!IsPlainTrackName(trackName))
        return {Failure::TrackNameUnusable, {}, trackPath};
    return change(gameFolder, trackName, [&](GameRecord& record, QSet<QString>& mayDrop) -> Result {
        KeptTrack kept = record.tracks.value(trackName);
        if (!record.tracks.contains(trackName)) {
            // The track's own bytes first, as a replacement keeps them: a
            // shuffle then writes over nothing the store does not hold.
            kept.trackName = trackName;
            TrackState now;
            if (Result probed = ReadTrackState(trackPath, now, keepGoing); !probed.ok())
                return probed;
            if (!now.exists)
                return {Failure::NoSuchTrack, trackName, trackPath};
            TrackContent content = now.content;
            if (!content.isLink()) {
                if (Result keptBytes = m_kept.keep(trackPath, now, keepGoing, content);
                    !keptBytes.ok())
                    return keptBytes;
                mayDrop.insert(content.sha256); // until the record names it
            }
            kept.originals.append(content);
        }
        for (PoolAddition& addition : additions) {
            TrackContent content;
            if (Result adopted = m_kept.adopt(*addition.song, content); !adopted.ok())
                return adopted;
            mayDrop.insert(content.sha256);
            PoolSong song = addition.settings;
            song.sha256 = content.sha256;
            song.size = content.size;
            if (!song.addedAt.isValid())
                song.addedAt = QDateTime::currentDateTimeUtc();
            if (!kept.pool.add(song))
                return {Failure::PoolFull, {}, trackPath};
        }
        record.tracks.insert(trackName, kept);
        return {};
    });
}

Result OriginalsStore::removeFromPool(const QString& gameFolder, const QString& trackName,
                                      const QString& trackPath, const QString& sha256) {
    return change(gameFolder, trackName, [&](GameRecord& record, QSet<QString>& mayDrop) -> Result {
        if (!record.tracks.contains(trackName) || record.tracks[trackName].pool.isEmpty())
            return {Failure::NoPool, trackName, trackPath};
        KeptTrack kept = record.tracks.value(trackName);
        if (!kept.pool.remove(sha256))
            return {Failure::NotInPool, sha256, trackPath};
        mayDrop.insert(sha256);
        // A pool's last song, on a track that holds the one version kept of
        // it: nothing is replaced there, and nothing needs keeping.
        if (kept.pool.isEmpty() && !kept.hasReplacement() && kept.originals.size() == 1) {
            const TrackReading now = ReadTrackAgainst(kept, trackPath);
            if (now.holds == TrackHolds::KeptVersion &&
                SameContent(kept.newest(), now.state.content)) {
                mayDrop.unite(kept.keptDigests());
                record.tracks.remove(trackName);
                return {};
            }
        }
        record.tracks.insert(trackName, kept);
        return {};
    });
}

Result OriginalsStore::notePoolPick(const QString& gameFolder, const QString& trackName,
                                    const QString& sha256) {
    return change(gameFolder, trackName, [&](GameRecord& record, QSet<QString>&) -> Result {
        if (!record.tracks.contains(trackName))
            return {Failure::NoPool, trackName, {}};
        KeptTrack kept = record.tracks.value(trackName);
        kept.pool.notePick(sha256, QDateTime::currentDateTimeUtc());
        record.tracks.insert(trackName, kept);
        return {};
    });
}

Result OriginalsStore::checkLock() const {
    if (activeBatch())
        return {}; // held by the batch
    return StoreLock(m_root + u'/' + kLockName, kChangePatience).result();
}

Result OriginalsStore::forget(const QString& gameFolder, const QString& trackName) {
    return change(gameFolder, trackName, [&](GameRecord& record, QSet<QString>& mayDrop) -> Result {
        if (record.tracks.contains(trackName))
            mayDrop.unite(record.tracks.take(trackName).keptDigests());
        return {};
    });
}

Result OriginalsStore::settle(const QString& gameFolder, const QString& musicFolder,
                              QList<KeptTrackNow>& tracks, bool& adopted) {
    tracks.clear();
    adopted = false;
    // Nothing was ever kept: nothing to settle, and no store to create for it.
    // (An intent without a record is something: a first replacement stopped
    // before its record was written.)
    if (!QFileInfo(m_root + u'/' + kGames).isDir() && !QFileInfo(m_root + u'/' + kIntents).isDir())
        return {};
    if (nothingToSettle(gameFolder, musicFolder))
        return {};
    // A window settles when a folder is accepted, on its own thread: while
    // another program holds the lock for long (keeping a large original by
    // copying it), or the lock cannot be checked, the record is only read,
    // and settled another time; a change says what is wrong with the lock.
    const StoreLock lock(m_root + u'/' + kLockName, kSettlePatience);
    GameRecord record;
    if (Result loaded = read(gameFolder, record); !loaded.ok())
        return loaded;
    if (!lock.held()) {
        for (const KeptTrack& kept : record.tracks)
            tracks.append({kept.trackName, ReconcileTrack(kept, musicFolder + kept.trackName).holds,
                           kept.hasReplacement(), int(kept.pool.songs.size())});
        return {};
    }
    QSet<QString> mayDrop;
    bool tookIn = false;
    if (Result taken = takeInWhatIsLeft(gameFolder, musicFolder, record, mayDrop, tookIn, adopted);
        !taken.ok())
        return taken;
    // What is on disk now, against which the settling below is compared.
    const GameRecord before = record;
    spellTracksAsListed(gameFolder, musicFolder, record, mayDrop);
    for (auto it = record.tracks.begin(); it != record.tracks.end();) {
        KeptTrack& kept = it.value();
        // Another window or command line is replacing or restoring it: what
        // its record says is being made true right now.
        const bool workedOn = isBeingWorkedOn(gameFolder, kept.trackName);
        const std::optional<TrackHolds> holds =
            workedOn ? std::optional(ReconcileTrack(kept, musicFolder + kept.trackName).holds)
                     : settleTrack(kept, musicFolder + kept.trackName, mayDrop);
        if (!holds) {
            it = record.tracks.erase(it);
            continue;
        }
        tracks.append({kept.trackName, *holds, kept.hasReplacement(), int(kept.pool.songs.size())});
        ++it;
    }
    if (!RecordCodec::sameEncoding(record, before)) {
        if (Result saved = write(gameFolder, record); !saved.ok())
            return saved;
    }
    // Removal that fails costs space, not the settling: tried again next time.
    const Result dropped = m_collector->dropIfUnreferenced(mayDrop, &record);
    Q_UNUSED(dropped);
    m_kept.sweepDiscarded();
    // Kept files nobody names are left only by a stop: looked for when this
    // settle found what one left, and otherwise once a day, rather than by
    // reading every game's record each time a game is opened.
    if (tookIn || m_collector->sweepIsDue()) {
        const Result swept = m_collector->sweep();
        Q_UNUSED(swept);
    }
    return {};
}

Result OriginalsStore::takeInWhatIsLeft(const QString& gameFolder, const QString& musicFolder,
                                        GameRecord& record, QSet<QString>& mayDrop, bool& tookIn,
                                        bool& adopted) {
    // Which game each record is of, for what follows: only the records that
    // may be this game's are read, and the index whole only when a glance
    // at it does not tell that none is.
    std::optional<QMap<QString, QString>> folders;
    const auto allFolders = [&] {
        if (!folders)
            folders = m_index->folders();
        return *folders;
    };
    const QStringList absorbed =
        mayHaveOtherSpellings(gameFolder)
            ? mergeOtherSpellings(gameFolder, allFolders(), record, mayDrop)
            : QStringList();
    const QStringList served = carryOutIntents(gameFolder, record);
    tookIn = !absorbed.isEmpty() || !served.isEmpty();
    if (tookIn) {
        // Written at once, so that the records and intents it came from can
        // go: one left costs nothing, it is taken in again.
        if (Result saved = write(gameFolder, record); !saved.ok())
            return saved;
        for (const QString& path : absorbed + served)
            QFile::remove(path);
    }
    if (record.tracks.isEmpty()) {
        adopted = adoptMovedRecord(gameFolder, musicFolder, allFolders);
        if (adopted)
            return read(gameFolder, record);
    }
    return {};
}

std::optional<TrackHolds> OriginalsStore::settleTrack(KeptTrack& kept, const QString& path,
                                                      QSet<QString>& mayDrop) {
    const TrackReading now = ReconcileTrack(kept, path);
    if (!kept.pendingSha256.isEmpty()) {
        // A replacement stopped by a crash: copied (the track holds the
        // pending bytes) or not.
        if (now.holds == TrackHolds::Written && now.read &&
            now.state.content.sha256 == kept.pendingSha256) {
            if (kept.hasReplacement() && kept.lastWrittenSha256 != kept.pendingSha256)
                mayDrop.insert(kept.lastWrittenSha256);
            kept.lastWrittenSha256 = kept.pendingSha256;
            // Bytes that cannot be kept now leave the replacement standing;
            // re-applying it will need the song (or a later settle keeps
            // them).
            const Result keptWritten = keepWritten(path, kept, nullptr);
            Q_UNUSED(keptWritten);
        }
        kept.pendingSha256.clear();
        if (!kept.hasReplacement() && kept.pool.isEmpty() && now.holds == TrackHolds::KeptVersion &&
            kept.originals.size() == 1 && SameContent(kept.newest(), now.state.content)) {
            // The first replacement never reached the track, which was read
            // and holds the one kept version: nothing is replaced there.
            if (!kept.newest().isLink())
                mayDrop.insert(kept.newest().sha256);
            return std::nullopt;
        }
    }
    // Read and found as written (a touch, a copy back of the same bytes): its
    // identity now is noted, so it is not read again.
    if (now.holds == TrackHolds::Written && now.read && kept.hasReplacement() &&
        now.state.content.sha256 == kept.lastWrittenSha256)
        kept.written = now.state.identity;
    return now.holds;
}

QString OriginalsStore::intentPath(const QString& gameFolder, const QString& trackName) const {
    const QByteArray key = QCryptographicHash::hash(
        (canonicalGameFolder(gameFolder) + u'/' + trackName).toUtf8(), QCryptographicHash::Sha256);
    return m_root + u'/' + kIntents + u'/' + QString::fromLatin1(key.toHex()) +
           QStringLiteral(".json");
}

// What a change is about to make true of one track, written lastingly before
// the record is: a record that a stop or a file system loses takes with it no
// kept file's owner, for the intent names the entry as it was to be.
Result OriginalsStore::noteIntent(const QString& gameFolder, const KeptTrack& entry) {
    GameRecord intent;
    intent.gameFolder = canonicalGameFolder(gameFolder);
    intent.tracks.insert(entry.trackName, entry);
    const std::shared_ptr<BatchState> batch = batchOf(gameFolder);
    if (!batch)
        return RecordFile::write(intentPath(gameFolder, entry.trackName), intent);
    Result noted = batch->journal.append(intent);
    if (noted.ok())
        batch->noted.insert(entry.trackName, entry);
    return noted;
}

void OriginalsStore::dropIntent(const QString& gameFolder, const QString& trackName) {
    // A batch's intents stay until its record says them.
    if (batchOf(gameFolder))
        return;
    // One that cannot go now is taken in, as served, at the next settle.
    QFile::remove(intentPath(gameFolder, trackName));
}

QList<OriginalsStore::Intent> OriginalsStore::intents() const {
    QList<Intent> found;
    // No name filter: see KeptFiles::keep.
    QDirIterator files(m_root + u'/' + kIntents,
                       QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    QMap<QString, QDateTime> made;
    while (files.hasNext()) {
        const QString path = files.next();
        const bool journal = IntentJournal::isJournal(path);
        if (!journal && !path.endsWith(QStringLiteral(".json")))
            continue;
        Intent intent;
        intent.path = path;
        intent.readable = (journal ? IntentJournal::read(path, intent.record)
                                   : RecordFile::read(path, intent.record))
                              .ok();
        made.insert(path, files.fileInfo().lastModified());
        found << intent;
    }
    // Oldest first: where a stop left two intents for one track (a single
    // replacement's, then a batch's), the later is taken in last.
    std::stable_sort(found.begin(), found.end(), [&](const Intent& a, const Intent& b) {
        return made.value(a.path) < made.value(b.path);
    });
    return found;
}

QStringList OriginalsStore::carryOutIntents(const QString& gameFolder, GameRecord& record) const {
    QStringList served;
    const QString final = canonicalGameFolder(gameFolder);
    for (const Intent& intent : intents()) {
        // A journal stopped in its first line says nothing of any game: its
        // change never went on, and no batch writes it now (a batch holds
        // the lock a settle that takes intents in holds).
        if (intent.readable && IntentJournal::isJournal(intent.path) &&
            intent.record.gameFolder.isEmpty() && intent.record.tracks.isEmpty() &&
            intent.record.removed.isEmpty()) {
            served << intent.path;
            continue;
        }
        if (!intent.readable || intent.record.gameFolder != final)
            continue;
        for (const KeptTrack& entry : intent.record.tracks) {
            QSet<QString> meant = entry.keptDigests();
            meant.remove(entry.pendingSha256);
            const QSet<QString> named = record.tracks.contains(entry.trackName)
                                            ? record.tracks.value(entry.trackName).keptDigests()
                                            : QSet<QString>{};
            // A record that names what the intent kept was written after it.
            // One that does not was lost, or is older than the intent, which
            // was made from it: the intent's entry holds, and settling does
            // with its pending song what it does with any a stop left.
            if (!named.contains(meant))
                record.tracks.insert(entry.trackName, entry);
        }
        // An entry a change removed, such as a restore that was done: gone,
        // where the record still holds it as it was then. One written since
        // (another replacement) is not that entry and stays.
        for (const KeptTrack& entry : intent.record.removed) {
            const auto held = record.tracks.constFind(entry.trackName);
            if (held != record.tracks.cend() && RecordCodec::sameEncoding(*held, entry))
                record.tracks.remove(entry.trackName);
        }
        served << intent.path;
    }
    return served;
}

QSet<QString> OriginalsStore::intendedDigests(bool& unreadable) const {
    QSet<QString> digests;
    unreadable = false;
    for (const Intent& intent : intents()) {
        unreadable = unreadable || !intent.readable;
        digests.unite(intent.record.keptDigests());
    }
    return digests;
}

QStringList OriginalsStore::mergeOtherSpellings(const QString& gameFolder,
                                                const QMap<QString, QString>& folders,
                                                GameRecord& record, QSet<QString>& mayDrop) const {
    QStringList absorbed;
    const QString ownName = QFileInfo(recordPath(gameFolder)).fileName();
    const QString final = canonicalGameFolder(gameFolder);
    for (auto it = folders.begin(); it != folders.end(); ++it) {
        if (it.key() == ownName || !maySpellTheSameFolder(it.value(), final))
            continue;
        const QString path = m_root + u'/' + kGames + u'/' + it.key();
        GameRecord other;
        if (!RecordFile::read(path, other).ok() ||
            !maySpellTheSameFolder(other.gameFolder, final) ||
            canonicalGameFolder(other.gameFolder) != final)
            continue;
        for (const KeptTrack& kept : other.tracks) {
            if (!record.tracks.contains(kept.trackName)) {
                record.tracks.insert(kept.trackName, kept);
                continue;
            }
            QSet<QString> letGo;
            record.tracks.insert(kept.trackName,
                                 MergedEntries(record.tracks.value(kept.trackName), kept, letGo));
            mayDrop.unite(letGo);
        }
        absorbed << path;
    }
    return absorbed;
}

void OriginalsStore::spellTracksAsListed(const QString& gameFolder, const QString& musicFolder,
                                         GameRecord& record, QSet<QString>& mayDrop) const {
    QMap<QString, KeptTrack> spelled;
    for (KeptTrack kept : record.tracks) {
        // A name another program is working on stays as that program knows it.
        bool several = false;
        const QString listed = isBeingWorkedOn(gameFolder, kept.trackName)
                                   ? QString()
                                   : ListedSpelling(musicFolder, kept.trackName, &several);
        // Several spellings and not this one: no choice to make for the user.
        if (!listed.isEmpty() && !several && IsPlainTrackName(listed))
            kept.trackName = listed;
        if (spelled.contains(kept.trackName)) {
            QSet<QString> letGo;
            kept = MergedEntries(spelled.value(kept.trackName), kept, letGo);
            kept.trackName = spelled.value(kept.trackName).trackName;
            mayDrop.unite(letGo);
        }
        spelled.insert(kept.trackName, kept);
    }
    record.tracks = spelled;
}

// Keeps what was just written over the track too, so it can be written again
// after a game update puts the game's own version back, even when the user's
// song is gone by then. A file of its own (never a link to the track, which an
// update might write into), shared by content. A failure here leaves the
// replacement standing; re-applying it will need the song again.
Result OriginalsStore::keepWritten(const QString& trackPath, const KeptTrack& kept,
                                   IncomingSong* song) {
    if (!kept.hasReplacement())
        return {};
    // The song brought in for it holds the bytes written: named, not read.
    TrackContent adopted;
    if (song && song->digest().sha256 == kept.lastWrittenSha256 &&
        m_kept.adopt(*song, adopted).ok())
        return {};
    if (kept.written.valid && CheckKeptFile(m_kept.pathOf(kept.lastWrittenSha256),
                                            {kept.lastWrittenSha256, kept.written.size, {}})
                                  .ok())
        return {};
    TrackContent content;
    if (Result keptBytes = m_kept.keep(trackPath, TrackState{}, {}, content, false);
        !keptBytes.ok())
        return keptBytes;
    if (content.sha256 != kept.lastWrittenSha256) {
        // Changed since it was written: not what we wrote.
        // (Left for the next sweep when it cannot go now.)
        const Result dropped = m_collector->dropIfUnreferenced({content.sha256});
        Q_UNUSED(dropped);
        return {Failure::TrackUnreadable, QStringLiteral("changed since it was written"),
                trackPath};
    }
    return {};
}

// Another folder's record this folder may take as its own: see FindMovedRecord.
bool OriginalsStore::adoptMovedRecord(const QString& gameFolder, const QString& musicFolder,
                                      const std::function<QMap<QString, QString>()>& folders) {
    const MovedGameSearch search(m_root + u'/' + kGames, m_root + u'/' + kGamesThere, *m_index);
    const std::optional<GameRecord> moved =
        search.find(QFileInfo(recordPath(gameFolder)).fileName(), musicFolder, folders);
    return moved && write(gameFolder, *moved).ok();
}

bool OriginalsStore::nothingToSettle(const QString& gameFolder, const QString& musicFolder) {
    // A game new to the store, with no record under another spelling, no
    // intent and no record of it before a move: found so without the lock,
    // whose making and removing is most of what opening such a game costs,
    // and without writing anything. Anything found, or anything that could
    // not be told so, is settled under it, which looks again.
    const QFileInfo own(recordPath(gameFolder));
    if (own.exists() || own.isSymLink() || !intents().isEmpty() || m_collector->sweepIsDue() ||
        mayHaveOtherSpellings(gameFolder))
        return false;
    // Only where the last search noted it looked: a search anew may write
    // the index and the note, which is for the lock's holder to do.
    const MovedGameSearch search(m_root + u'/' + kGames, m_root + u'/' + kGamesThere, *m_index);
    const MovedGameSearch::Noted noted = search.findWhereNoted(own.fileName(), musicFolder);
    return noted.held && !noted.moved;
}

bool OriginalsStore::mayHaveOtherSpellings(const QString& gameFolder) const {
#ifdef Q_OS_WIN
    // Any record may be of another spelling here (see maySpellTheSameFolder).
    Q_UNUSED(gameFolder);
    return true;
#else
    const std::optional<RecordIndex::Glance> glance = m_index->glance();
    if (!glance)
        return true;
    const QString path = recordPath(gameFolder);
    const QString ownName = QFileInfo(path).fileName();
    const quint64 key = RecordIndex::spellingKey(canonicalGameFolder(gameFolder));
    for (auto it = glance->additions.cbegin(); it != glance->additions.cend(); ++it)
        if (it.key() != ownName && RecordIndex::spellingKey(it.value()) == key)
            return true;
    // The index names every record there: this game's own, when there is
    // one and it was not added since, is among those saved whole.
    const QFileInfo own(path);
    const bool ownSaved = !glance->additions.contains(ownName) && (own.exists() || own.isSymLink());
    return glance->savedWithKey(key) > (ownSaved ? 1 : 0);
#endif
}
