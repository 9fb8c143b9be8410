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
#include <QStandardPaths>

namespace {
const QString kObjects = QStringLiteral("objects");
const QString kGames = QStringLiteral("games");
const QString kLockName = QStringLiteral("lock");

// The game folder as one spelling, whatever way the user reached it.
QString canonicalGameFolder(const QString& gameFolder) {
    const QString canonical = QFileInfo(gameFolder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(gameFolder).absoluteFilePath())
                               : canonical;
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
    explicit Lock(const QString& root) : m_file(root + u'/' + kLockName) {
        m_file.setStaleLockTime(0);
        if (QDir().mkpath(root))
            m_held = m_file.lock();
    }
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

OriginalsStore::OriginalsStore(QString root)
    : m_root(std::move(root)), m_kept(m_root + u'/' + kObjects) {}

QString OriginalsStore::defaultRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/originals");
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        file.write(bytes) != bytes.size() || !file.commit()) {
        const bool full = file.error() == QFileDevice::ResourceError;
        file.cancelWriting();
        return {full ? Failure::StoreFull : Failure::StoreUnwritable, file.errorString(), path};
    }
    return {};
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
    if (Result locked = lock.result(m_root); !locked.ok())
        return locked;
    GameRecord record;
    if (Result loaded = read(gameFolder, record); !loaded.ok())
        return loaded;
    before = record.tracks.contains(trackName) ? std::optional(record.tracks.value(trackName))
                                               : std::nullopt;

    // What the track holds now; not read again while it looks just as it was
    // when Tessaroon wrote it.
    TrackState now;
    const bool untouched = before && before->stillAsWritten(trackPath);
    if (!untouched) {
        if (Result probed = ReadTrackState(trackPath, now, keepGoing); !probed.ok())
            return probed;
        if (!now.exists)
            return incomingDigest(incoming); // nothing there to keep
    }

    KeptTrack kept = before.value_or(KeptTrack{});
    kept.trackName = trackName;
    const bool ours = untouched || (before && IsOurs(now.content, *before));
    std::optional<TrackContent> replacedOriginal;
    if (!ours) {
        // The first replacement, or the game put a new version of the track
        // there since: what is there now is the original to keep.
        if (now.content.isLink()) {
            kept.original = now.content;
        } else if (Result keptNow = m_kept.keep(trackPath, now, keepGoing, kept.original);
                   !keptNow.ok()) {
            return keptNow;
        }
        kept.lastWrittenSha256.clear();
        if (before && !SameContent(before->original, kept.original))
            replacedOriginal = before->original;
    }
    if (Result digested = incoming(kept.pendingSha256); !digested.ok()) {
        if (!ours)
            dropIfUnreferenced(kept.original);
        return digested;
    }
    record.tracks.insert(trackName, kept);
    if (Result saved = write(gameFolder, record); !saved.ok()) {
        if (!ours)
            dropIfUnreferenced(kept.original);
        return saved;
    }
    if (replacedOriginal)
        dropIfUnreferenced(*replacedOriginal);
    return {};
}

Result OriginalsStore::finishReplacement(const QString& gameFolder, const QString& trackName,
                                         const QString& trackPath, bool written,
                                         const std::optional<KeptTrack>& before) {
    const Lock lock(m_root);
    if (Result locked = lock.result(m_root); !locked.ok())
        return locked;
    GameRecord record;
    if (Result loaded = read(gameFolder, record); !loaded.ok())
        return loaded;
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
        record.tracks.insert(trackName, kept);
        return write(gameFolder, record);
    }
    // The track was not touched. If it still holds a replacement, the entry
    // goes back to how it was; if it holds the original just kept, there is
    // nothing to restore, and the entry and its kept file go.
    const bool keptBefore = before && SameContent(before->original, kept.original);
    if (keptBefore)
        record.tracks.insert(trackName, *before);
    else
        record.tracks.remove(trackName);
    Result saved = write(gameFolder, record);
    if (saved.ok() && !keptBefore)
        dropIfUnreferenced(kept.original);
    return saved;
}

Result OriginalsStore::forget(const QString& gameFolder, const QString& trackName) {
    const Lock lock(m_root);
    if (Result locked = lock.result(m_root); !locked.ok())
        return locked;
    GameRecord record;
    if (Result loaded = read(gameFolder, record); !loaded.ok())
        return loaded;
    if (!record.tracks.contains(trackName))
        return {};
    const KeptTrack kept = record.tracks.take(trackName);
    Result saved = write(gameFolder, record);
    if (saved.ok())
        dropIfUnreferenced(kept.original);
    return saved;
}

// Whether any game's record names the kept file. A record that cannot be read
// might: the file stays.
bool OriginalsStore::isReferenced(const QString& sha256) const {
    QDirIterator records(m_root + u'/' + kGames, {QStringLiteral("*.json")}, QDir::Files);
    while (records.hasNext()) {
        QFile file(records.next());
        GameRecord record;
        if (!file.open(QIODevice::ReadOnly) || !RecordCodec::decode(file.readAll(), record).ok())
            return true;
        for (const KeptTrack& kept : record.tracks)
            if (!kept.original.isLink() && kept.original.sha256 == sha256)
                return true;
    }
    return false;
}

void OriginalsStore::dropIfUnreferenced(const TrackContent& content) {
    if (!content.isLink() && !content.sha256.isEmpty() && !isReferenced(content.sha256))
        m_kept.drop(content.sha256);
}
