// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/store/OriginalsStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include <chrono>
#include <optional>

namespace {
const QString kObjects = QStringLiteral("objects");
const QString kGames = QStringLiteral("games");
const QString kLockName = QStringLiteral("lock");
const QString kWorking = QStringLiteral("working");
constexpr std::chrono::milliseconds kSettlePatience{300};

// The game folder as one spelling, whatever way the user reached it.
QString canonicalGameFolder(const QString& gameFolder) {
    const QString canonical = QFileInfo(gameFolder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(gameFolder).absoluteFilePath())
                               : canonical;
}
// The kept replacement of an entry, as a content to drop.
QList<TrackContent> writtenContent(const KeptTrack& kept) {
    if (kept.lastWrittenSha256.isEmpty())
        return {};
    return {TrackContent{kept.lastWrittenSha256, 0, {}}};
}

// Waits for the incoming digest where nothing else is to be done first.
Result incomingDigest(const OriginalsStore::IncomingDigest& incoming) {
    QString ignored;
    return incoming(ignored);
}
} // namespace

// The store's lock, held for one change. QLockFile notices a lock left by a
// process that died; a live holder is waited for however long it works, as
// keeping a large original by copying may take a while.
class OriginalsStore::Lock {
public:
    // Waits for the lock however long it is held, or at most `patience`.
    explicit Lock(const QString& root, std::optional<std::chrono::milliseconds> patience = {})
        : m_file(root + u'/' + kLockName) {
        m_file.setStaleLockTime(0);
        if (QDir().mkpath(root))
            m_held = patience ? m_file.tryLock(*patience) : m_file.lock();
    }
    bool held() const { return m_held; }
    ~Lock() {
        if (m_held)
            m_file.unlock();
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    Result result(const QString& root) const {
        if (m_held)
            return {};
        return {Failure::StoreUnwritable, QStringLiteral("无法锁定"), root};
    }

private:
    QLockFile m_file;
    bool m_held = false;
};

OriginalsStore::TrackWork::TrackWork(const OriginalsStore& store, const QString& gameFolder,
                                     const QString& trackName)
    : m_lock(std::make_unique<QLockFile>(store.workLockPath(gameFolder, trackName))) {
    m_lock->setStaleLockTime(0);
    // Without a lock file (an unwritable store) the work goes on unguarded;
    // the store's own lock then refuses what needs writing.
    if (QDir().mkpath(QFileInfo(m_lock->fileName()).absolutePath()))
        m_lock->lock();
}

OriginalsStore::TrackWork::~TrackWork() {
    if (m_lock->isLocked())
        m_lock->unlock();
}

QString OriginalsStore::workLockPath(const QString& gameFolder, const QString& trackName) const {
    const QByteArray key = QCryptographicHash::hash(
        (canonicalGameFolder(gameFolder) + u'/' + trackName).toUtf8(), QCryptographicHash::Sha256);
    return m_root + u'/' + kWorking + u'/' + QString::fromLatin1(key.toHex()) +
           QStringLiteral(".lock");
}

bool OriginalsStore::isBeingWorkedOn(const QString& gameFolder, const QString& trackName) const {
    QLockFile lock(workLockPath(gameFolder, trackName));
    lock.setStaleLockTime(0);
    if (!QFileInfo::exists(lock.fileName()))
        return false;
    if (!lock.tryLock(0))
        return true;
    lock.unlock();
    return false;
}

Result OriginalsStore::beginChange(const Lock& lock, const QString& gameFolder,
                                   GameRecord& record) const {
    if (Result locked = lock.result(m_root); !locked.ok())
        return locked;
    return read(gameFolder, record);
}

OriginalsStore::OriginalsStore(QString root)
    : m_root(std::move(root)), m_kept(m_root + u'/' + kObjects) {}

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
    record = {};
    record.gameFolder = canonicalGameFolder(gameFolder);
    const QString path = recordPath(gameFolder);
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return {};
    QFile file(path);
    if (!QFileInfo(path).isFile())
        return {Failure::RecordDamaged, {}, path};
    if (!file.open(QIODevice::ReadOnly))
        return {Failure::RecordUnreadable, file.errorString(), path};
    Result decoded = RecordCodec::decode(file.readAll(), record);
    record.gameFolder = canonicalGameFolder(gameFolder);
    if (!decoded.ok())
        decoded.path = path;
    return decoded;
}

Result OriginalsStore::write(const QString& gameFolder, const GameRecord& record) {
    const QString path = recordPath(gameFolder);
    if (record.tracks.isEmpty()) {
        if (QFileInfo::exists(path) && !QFile::remove(path))
            return {Failure::StoreUnwritable, QStringLiteral("无法删除"), path};
        return {};
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return {Failure::StoreUnwritable, QStringLiteral("无法创建文件夹"),
                QFileInfo(path).absolutePath()};
    GameRecord whole = record;
    whole.gameFolder = canonicalGameFolder(gameFolder);
    const QByteArray bytes = RecordCodec::encode(whole);
    // Unbuffered, so a write that does not fit fails here and commit() never
    // renames a short record over a whole one; commit() flushes it to disk
    // before the rename.
    // On Windows the record cannot be renamed over while another reader has it
    // open (the window reading its marks, another command line); such a read
    // takes moments, so the write is tried again for up to two seconds.
#ifdef Q_OS_WIN
    constexpr int kTries = 20;
#else
    constexpr int kTries = 1;
#endif
    for (int tried = 1;; ++tried) {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
            file.write(bytes) == bytes.size() && file.commit())
            return {};
        const bool full = file.error() == QFileDevice::ResourceError;
        file.cancelWriting();
        if (full || tried == kTries)
            return {full ? Failure::StoreFull : Failure::StoreUnwritable, file.errorString(), path};
        QThread::msleep(100);
    }
}

qint64 OriginalsStore::keptBytes(const QString& gameFolder) const {
    GameRecord record;
    if (!read(gameFolder, record).ok())
        return 0;
    QSet<QString> digests;
    for (const KeptTrack& kept : record.tracks) {
        for (const TrackContent& original : kept.originals)
            if (!original.isLink())
                digests.insert(original.sha256);
        if (!kept.lastWrittenSha256.isEmpty())
            digests.insert(kept.lastWrittenSha256);
    }
    qint64 bytes = 0;
    for (const QString& digest : digests)
        bytes += QFileInfo(m_kept.pathOf(digest)).size();
    return bytes;
}

QList<KeptTrack> OriginalsStore::keptTracks(const QString& gameFolder) const {
    GameRecord record;
    if (gameFolder.isEmpty() || !read(gameFolder, record).ok())
        return {};
    return record.tracks.values();
}

std::optional<KeptTrack> OriginalsStore::keptTrack(const QString& gameFolder,
                                                   const QString& trackName) const {
    GameRecord record;
    if (gameFolder.isEmpty() || !read(gameFolder, record).ok() ||
        !record.tracks.contains(trackName))
        return std::nullopt;
    return record.tracks.value(trackName);
}

Result OriginalsStore::prepareReplacement(const QString& gameFolder, const QString& trackName,
                                          const QString& trackPath, const IncomingDigest& incoming,
                                          const std::function<bool()>& keepGoing,
                                          std::optional<KeptTrack>& before) {
    const Lock lock(m_root);
    GameRecord record;
    if (Result ready = beginChange(lock, gameFolder, record); !ready.ok())
        return ready;
    before = record.tracks.contains(trackName) ? std::optional(record.tracks.value(trackName))
                                               : std::nullopt;

    // What the track holds now; not read again while it looks just as it was
    // when Tessaroon wrote it.
    TrackState now;
    const bool untouched = before && before->stillAsWritten(trackPath);
    if (!untouched) {
        if (Result probed = ReadTrackState(trackPath, now, keepGoing); !probed.ok())
            return probed;
        if (!now.exists && !before)
            return incomingDigest(incoming); // nothing there to keep
    }

    KeptTrack kept = before.value_or(KeptTrack{});
    kept.trackName = trackName;
    std::optional<TrackContent> keptNow;
    if (untouched || !now.exists || (before && IsOurs(now.content, *before))) {
        // Ours, or a kept original, or gone: nothing new to keep.
    } else if (const std::optional<KeptTrack> writer = writerOf(now.content.sha256)) {
        // Something Tessaroon wrote for another game (a copy of this one):
        // never an original. Its originals are this track's too.
        if (!before)
            kept.originals = writer->originals;
    } else {
        // The first replacement, or a version of the game's own that an update
        // put there since: kept as the newest original, the older ones stay.
        TrackContent content = now.content;
        if (!content.isLink()) {
            if (Result keptBytes = m_kept.keep(trackPath, now, keepGoing, content); !keptBytes.ok())
                return keptBytes;
        }
        keptNow = content;
        kept.originals.append(content);
        kept.lastWrittenSha256.clear();
        kept.writtenSize = -1;
    }
    const QList<TrackContent> justKept =
        keptNow ? QList<TrackContent>{*keptNow} : QList<TrackContent>{};
    if (kept.originals.isEmpty())
        return {Failure::TrackUnreadable, QStringLiteral("no original"), trackPath};
    if (Result digested = incoming(kept.pendingSha256); !digested.ok()) {
        dropIfUnreferenced(justKept);
        return digested;
    }
    record.tracks.insert(trackName, kept);
    if (Result saved = write(gameFolder, record); !saved.ok()) {
        dropIfUnreferenced(justKept);
        return saved;
    }
    return {};
}

Result OriginalsStore::finishReplacement(const QString& gameFolder, const QString& trackName,
                                         const QString& trackPath, bool written,
                                         const std::optional<KeptTrack>& before) {
    const Lock lock(m_root);
    GameRecord record;
    if (Result ready = beginChange(lock, gameFolder, record); !ready.ok())
        return ready;
    if (!record.tracks.contains(trackName))
        return {};
    KeptTrack kept = record.tracks.value(trackName);
    if (written) {
        kept.lastWrittenSha256 = kept.pendingSha256;
        kept.pendingSha256.clear();
        kept.replacedAt = QDateTime::currentDateTimeUtc();
        const QFileInfo track(trackPath);
        kept.writtenSize = track.isFile() ? track.size() : -1;
        kept.writtenModifiedMs = track.lastModified().toMSecsSinceEpoch();
        keepWritten(trackPath, kept);
        const QList<TrackContent> replaced =
            before && before->lastWrittenSha256 != kept.lastWrittenSha256 ? writtenContent(*before)
                                                                          : QList<TrackContent>{};
        record.tracks.insert(trackName, kept);
        Result saved = write(gameFolder, record);
        if (saved.ok())
            dropIfUnreferenced(replaced);
        return saved;
    }
    // The track was not touched: the entry goes back to how it was, and what
    // was kept just now is not needed (the track still holds it).
    QList<TrackContent> justKept;
    for (const TrackContent& original : kept.originals)
        if (!before || !before->keeps(original))
            justKept.append(original);
    if (before)
        record.tracks.insert(trackName, *before);
    else
        record.tracks.remove(trackName);
    Result saved = write(gameFolder, record);
    if (saved.ok())
        dropIfUnreferenced(justKept);
    return saved;
}

Result OriginalsStore::forget(const QString& gameFolder, const QString& trackName) {
    const Lock lock(m_root);
    GameRecord record;
    if (Result ready = beginChange(lock, gameFolder, record); !ready.ok())
        return ready;
    if (!record.tracks.contains(trackName))
        return {};
    const KeptTrack kept = record.tracks.take(trackName);
    Result saved = write(gameFolder, record);
    if (saved.ok())
        dropIfUnreferenced(kept.originals + writtenContent(kept));
    return saved;
}

OriginalsStore::TrackNow OriginalsStore::trackNow(const KeptTrack& kept, const QString& trackPath,
                                                  TrackState* state) {
    if (kept.stillAsWritten(trackPath))
        return TrackNow::Replaced;
    TrackState now;
    if (!ReadTrackState(trackPath, now).ok() || !now.exists)
        return TrackNow::Missing;
    if (state)
        *state = now;
    if (kept.wrote(now.content))
        return TrackNow::Replaced;
    if (kept.keeps(now.content))
        return TrackNow::Original;
    return TrackNow::GameVersion;
}

Result OriginalsStore::settle(const QString& gameFolder, const QString& musicFolder,
                              QList<KeptTrackNow>& tracks, bool& adopted) {
    tracks.clear();
    adopted = false;
    // Nothing was ever kept: nothing to settle, and no store to create for it.
    if (!QFileInfo(m_root + u'/' + kGames).isDir())
        return {};
    // A window settles when a folder is accepted, on its own thread: while
    // another program holds the lock for long (keeping a large original by
    // copying it), the record is only read, and settled another time.
    const Lock lock(m_root, kSettlePatience);
    GameRecord record;
    if (!lock.held()) {
        if (Result loaded = read(gameFolder, record); !loaded.ok())
            return loaded;
        for (const KeptTrack& kept : record.tracks)
            tracks.append({kept.trackName, trackNow(kept, musicFolder + kept.trackName)});
        return {};
    }
    if (Result ready = beginChange(lock, gameFolder, record); !ready.ok())
        return ready;
    if (record.tracks.isEmpty()) {
        adopted = adoptMovedRecord(gameFolder, musicFolder);
        if (adopted)
            read(gameFolder, record);
    }

    bool changed = false;
    QList<TrackContent> dropped;
    for (auto it = record.tracks.begin(); it != record.tracks.end();) {
        KeptTrack& kept = it.value();
        const QString path = musicFolder + kept.trackName;
        // Another window or command line is replacing or restoring it: what
        // its record says is being made true right now.
        if (isBeingWorkedOn(gameFolder, kept.trackName)) {
            tracks.append({kept.trackName, trackNow(kept, path)});
            ++it;
            continue;
        }
        TrackState state;
        const TrackNow now = trackNow(kept, path, &state);
        if (now == TrackNow::Original) {
            // The game's own bytes are back (a verify, or a crash before the
            // copy): nothing is replaced there.
            dropped += kept.originals + writtenContent(kept);
            it = record.tracks.erase(it);
            changed = true;
            continue;
        }
        if (now == TrackNow::Replaced && (!kept.pendingSha256.isEmpty() || kept.writtenSize < 0)) {
            // A replacement whose record was not finished, or an entry that
            // did not note the file's size and time yet: noted now.
            if (state.exists && state.content.sha256 == kept.pendingSha256) {
                kept.lastWrittenSha256 = kept.pendingSha256;
                keepWritten(path, kept);
            }
            kept.pendingSha256.clear();
            const QFileInfo track(path);
            kept.writtenSize = track.size();
            kept.writtenModifiedMs = track.lastModified().toMSecsSinceEpoch();
            changed = true;
        }
        tracks.append({kept.trackName, now});
        ++it;
    }
    if (changed) {
        if (Result saved = write(gameFolder, record); !saved.ok())
            return saved;
    }
    dropIfUnreferenced(dropped);
    sweep();
    return {};
}

// Keeps what was just written over the track too, so it can be written again
// after a game update puts the game's own version back, even when the user's
// song is gone by then. A file of its own (never a link to the track, which an
// update might write into), shared by content. Not kept is no failure of the
// replacement: re-applying then says the kept replacement is missing.
void OriginalsStore::keepWritten(const QString& trackPath, const KeptTrack& kept) {
    if (kept.lastWrittenSha256.isEmpty() ||
        QFileInfo::exists(m_kept.pathOf(kept.lastWrittenSha256)))
        return;
    TrackContent content;
    if (!m_kept.keep(trackPath, TrackState{}, {}, content, false).ok())
        return;
    if (content.sha256 != kept.lastWrittenSha256)
        dropIfUnreferenced({content}); // changed since it was written: not what we wrote
}

// A record whose game folder is gone, and whose every track is in this folder
// under the same name holding what Tessaroon wrote there, belongs to this
// game: the folder was moved or renamed (a Steam library moved to another
// disk). It becomes this folder's record.
bool OriginalsStore::adoptMovedRecord(const QString& gameFolder, const QString& musicFolder) {
    int unreadable = 0;
    const QMap<QString, GameRecord> records = allRecords(unreadable);
    const QString ownPath = recordPath(gameFolder);
    for (auto it = records.begin(); it != records.end(); ++it) {
        const GameRecord& other = it.value();
        if (it.key() == ownPath || other.tracks.isEmpty() || other.gameFolder.isEmpty() ||
            QFileInfo::exists(other.gameFolder))
            continue;
        bool all = true;
        for (const KeptTrack& kept : other.tracks) {
            const QString path = musicFolder + kept.trackName;
            TrackState state;
            if (!kept.stillAsWritten(path) && (!ReadTrackState(path, state).ok() || !state.exists ||
                                               state.content.sha256 != kept.lastWrittenSha256)) {
                all = false;
                break;
            }
        }
        if (!all)
            continue;
        if (!write(gameFolder, other).ok())
            return false;
        QFile::remove(it.key());
        return true;
    }
    return false;
}

// Kept files that no record names: left by a process stopped between keeping
// a file and writing the record that names it. Only those older than the
// newest record go, and only when every record could be read.
void OriginalsStore::sweep() {
    int unreadable = 0;
    const QMap<QString, GameRecord> records = allRecords(unreadable);
    if (unreadable > 0)
        return;
    QSet<QString> named;
    QDateTime newest;
    for (auto it = records.begin(); it != records.end(); ++it) {
        newest = std::max(newest, QFileInfo(it.key()).lastModified());
        for (const KeptTrack& kept : it.value().tracks) {
            for (const TrackContent& original : kept.originals)
                named.insert(original.sha256);
            named.insert(kept.lastWrittenSha256);
        }
    }
    for (const QString& digest : m_kept.digests())
        if (!named.contains(digest) && QFileInfo(m_kept.pathOf(digest)).lastModified() < newest)
            m_kept.drop(digest);
}

QMap<QString, GameRecord> OriginalsStore::allRecords(int& unreadable) const {
    QMap<QString, GameRecord> records;
    unreadable = 0;
    // No name filter: see KeptFiles::keep.
    QDirIterator files(m_root + u'/' + kGames, QDir::Files);
    while (files.hasNext()) {
        const QString path = files.next();
        if (!path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive))
            continue;
        QFile file(path);
        GameRecord record;
        if (file.open(QIODevice::ReadOnly) && RecordCodec::decode(file.readAll(), record).ok())
            records.insert(file.fileName(), record);
        else
            ++unreadable;
    }
    return records;
}

std::optional<KeptTrack> OriginalsStore::writerOf(const QString& sha256) const {
    int unreadable = 0;
    for (const GameRecord& record : allRecords(unreadable))
        for (const KeptTrack& kept : record.tracks)
            if (kept.wrote(TrackContent{sha256, 0, {}}))
                return kept;
    return std::nullopt;
}

// Whether any game's record names the kept file. A record that cannot be read
// might: the file stays.
bool OriginalsStore::isReferenced(const QString& sha256) const {
    int unreadable = 0;
    const QMap<QString, GameRecord> records = allRecords(unreadable);
    if (unreadable > 0)
        return true;
    for (const GameRecord& record : records)
        for (const KeptTrack& kept : record.tracks) {
            if (kept.lastWrittenSha256 == sha256)
                return true;
            for (const TrackContent& original : kept.originals)
                if (!original.isLink() && original.sha256 == sha256)
                    return true;
        }
    return false;
}

void OriginalsStore::dropIfUnreferenced(const QList<TrackContent>& contents) {
    for (const TrackContent& content : contents)
        if (!content.isLink() && !content.sha256.isEmpty() && !isReferenced(content.sha256))
            m_kept.drop(content.sha256);
}
