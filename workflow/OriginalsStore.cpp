// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/OriginalsStore.h"

#include "workflow/FileDigest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace {

// Size of one copy step in keepBytes, and so how often it asks keepGoing. A file of 3.5 MiB takes
// at least four reads with data, then one that returns 0.
constexpr qint64 kChunk = 1024 * 1024;
const QString kObjects = QStringLiteral("objects");
const QString kGames = QStringLiteral("games");
// Kept files are named by 64 hex digits, so a name with this prefix can't be mistaken for one, and
// the cleanup in keepBytes can match on it.
const QString kIncomingPrefix = QStringLiteral("incoming-");

// The game folder as one spelling, whatever way the user reached it.
QString canonicalGameFolder(const QString& gameFolder) {
    // canonicalFilePath resolves links and dots but is empty for a folder that doesn't exist. The
    // cleaned absolute path then stands in, so a record can still be looked up.
    const QString canonical = QFileInfo(gameFolder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(gameFolder).absoluteFilePath())
                               : canonical;
}

QString cannotWrite(const QString& what, const QString& detail) {
    // Both texts go into one arg call, which fills the places in a single pass. With two chained
    // calls, a path that contains "%2" would have the detail put inside it.
    return QStringLiteral("无法在%1保存原始音乐（%2）。")
        .arg(QDir::toNativeSeparators(what), detail);
}

// Links are compared by their text alone. A link never equals a regular file, because the file's
// linkTarget is empty.
bool sameContent(const OriginalTrack& a, const OriginalTrack& b) {
    if (a.isLink() || b.isLink())
        return a.linkTarget == b.linkTarget;
    return a.sha256 == b.sha256 && a.size == b.size;
}

QJsonObject toJson(const KeptTrack& kept) {
    QJsonObject original;
    if (kept.original.isLink()) {
        original[QStringLiteral("symlinkTarget")] = kept.original.linkTarget;
    } else {
        original[QStringLiteral("sha256")] = kept.original.sha256;
        // JSON numbers are doubles, which hold whole numbers exactly up to 2^53, far beyond the
        // size of a music file.
        original[QStringLiteral("size")] = double(kept.original.size);
    }
    QJsonObject entry;
    entry[QStringLiteral("original")] = original;
    if (!kept.lastWrittenSha256.isEmpty())
        entry[QStringLiteral("lastWrittenSha256")] = kept.lastWrittenSha256;
    if (!kept.pendingSha256.isEmpty())
        entry[QStringLiteral("pendingSha256")] = kept.pendingSha256;
    entry[QStringLiteral("replacedAt")] = kept.replacedAt.toString(Qt::ISODate);
    return entry;
}

// Missing fields become empty strings, a zero size or an invalid date instead of an error. An
// entry without symlinkTarget is therefore read as a regular file, matching what toJson leaves
// out.
KeptTrack fromJson(const QString& name, const QJsonObject& entry) {
    KeptTrack kept;
    kept.trackName = name;
    const QJsonObject original = entry[QStringLiteral("original")].toObject();
    kept.original.linkTarget = original[QStringLiteral("symlinkTarget")].toString();
    kept.original.sha256 = original[QStringLiteral("sha256")].toString();
    kept.original.size = qint64(original[QStringLiteral("size")].toDouble());
    kept.lastWrittenSha256 = entry[QStringLiteral("lastWrittenSha256")].toString();
    kept.pendingSha256 = entry[QStringLiteral("pendingSha256")].toString();
    kept.replacedAt =
        QDateTime::fromString(entry[QStringLiteral("replacedAt")].toString(), Qt::ISODate);
    return kept;
}

} // namespace

std::optional<TrackState> ReadTrackState(const QString& path,
                                         const std::function<bool()>& keepGoing) {
    TrackState state;
    std::error_code error;
    const std::filesystem::path fsPath = QFileInfo(path).filesystemFilePath();
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing.
    const auto status = std::filesystem::symlink_status(fsPath, error);
    if (error || !std::filesystem::exists(status))
        return state; // nothing there
    state.exists = true;
    if (std::filesystem::is_symlink(status)) {
        const auto text = std::filesystem::read_symlink(fsPath, error);
        if (error)
            return std::nullopt;
        state.content.linkTarget = QFileInfo(text).filePath();
        // An empty link text can't be represented: isLink would take the state for a regular file.
        if (state.content.linkTarget.isEmpty())
            return std::nullopt;
        return state;
    }
    // Folders, devices and the like have no content to keep, so they count as unreadable.
    if (!std::filesystem::is_regular_file(status))
        return std::nullopt;
    const std::optional<QString> digest = Sha256OfFile(path, keepGoing);
    if (!digest)
        return std::nullopt;
    state.content.sha256 = *digest;
    state.content.size = QFileInfo(path).size();
    return state;
}

OriginalsStore::OriginalsStore(QString root) : m_root(std::move(root)) {}

QString OriginalsStore::defaultRoot() {
    // This location depends on the application's name, which must be set before the call or the
    // store ends up in another folder.
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/originals");
}

QString OriginalsStore::keptFilePath(const QString& sha256) const {
    return m_root + u'/' + kObjects + u'/' + sha256;
}

QString OriginalsStore::recordPath(const QString& gameFolder) const {
    // Hashing turns a path of any length, separators included, into a fixed file name of 64 hex
    // digits. Two spellings of a folder share a record because the path is made canonical first.
    const QByteArray key = QCryptographicHash::hash(canonicalGameFolder(gameFolder).toUtf8(),
                                                    QCryptographicHash::Sha256);
    return m_root + u'/' + kGames + u'/' + QString::fromLatin1(key.toHex()) +
           QStringLiteral(".json");
}

OriginalsStore::Result OriginalsStore::load(const QString& gameFolder, Record& record) const {
    record.clear();
    QFile file(recordPath(gameFolder));
    // No record file means that no track is kept, which is a success with an empty record. An
    // unreadable or damaged file is a failure, so the methods that change the record stop before
    // they overwrite it.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("无法读取原始音乐的记录（%1）。").arg(file.errorString())};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject())
        return {QStringLiteral("原始音乐的记录已损坏（%1）。")
                    .arg(QDir::toNativeSeparators(file.fileName()))};
    const QJsonObject tracks = document.object()[QStringLiteral("tracks")].toObject();
    for (auto it = tracks.begin(); it != tracks.end(); ++it)
        record.insert(it.key(), fromJson(it.key(), it.value().toObject()));
    return {};
}

// Writes the whole record, not a change to it, so callers load it first and alter that copy.
// Removing the last entry deletes the file.
OriginalsStore::Result OriginalsStore::save(const QString& gameFolder, const Record& record) {
    const QString path = recordPath(gameFolder);
    if (record.isEmpty()) {
        if (QFile::exists(path) && !QFile::remove(path))
            return {cannotWrite(path, QStringLiteral("无法删除"))};
        return {};
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return {cannotWrite(QFileInfo(path).absolutePath(), QStringLiteral("无法创建文件夹"))};
    QJsonObject tracks;
    for (const KeptTrack& kept : record)
        tracks[kept.trackName] = toJson(kept);
    QJsonObject document;
    // load doesn't read this back; the record is found by the hash in its file name alone.
    document[QStringLiteral("gameFolder")] = canonicalGameFolder(gameFolder);
    document[QStringLiteral("tracks")] = tracks;
    QSaveFile file(path); // flushed to disk and renamed by commit()
    // If any of these steps fails, the QSaveFile is dropped without a commit and the former record
    // stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(document).toJson()) < 0 ||
        !file.commit())
        return {cannotWrite(path, file.errorString())};
    return {};
}

QList<KeptTrack> OriginalsStore::keptTracks(const QString& gameFolder) const {
    Record record;
    // A record that can't be read gives the same empty list as a game without replacements. The
    // tracks come sorted by name, the order of the map's keys.
    if (gameFolder.isEmpty() || !load(gameFolder, record).ok())
        return {};
    return record.values();
}

std::optional<KeptTrack> OriginalsStore::keptTrack(const QString& gameFolder,
                                                   const QString& trackName) const {
    Record record;
    if (gameFolder.isEmpty() || !load(gameFolder, record).ok() || !record.contains(trackName))
        return std::nullopt;
    return record.value(trackName);
}

// Copies the track into the store while hashing it, so the kept file holds
// exactly the bytes its name promises. QSaveFile writes an unnamed file that a
// killed process leaves nowhere; the kept file gets its content's name only
// once it is complete.
OriginalsStore::Result OriginalsStore::keepBytes(const QString& trackPath,
                                                 const std::function<bool()>& keepGoing,
                                                 OriginalTrack& kept) {
    const QString objects = m_root + u'/' + kObjects;
    if (!QDir().mkpath(objects))
        return {cannotWrite(objects, QStringLiteral("无法创建文件夹"))};
    // Left by a process that was stopped between its two renames.
    for (const QString& stray :
         QDir(objects).entryList({kIncomingPrefix + u'*'}, QDir::Files | QDir::Hidden))
        QFile::remove(objects + u'/' + stray);

    QFile in(trackPath);
    if (!in.open(QIODevice::ReadOnly))
        return {QStringLiteral("无法读取要替换的音乐（%1）。").arg(in.errorString())};
    // The digest is known only after the last byte is read, so the copy is first committed under a
    // random name and then renamed.
    const QString incoming = objects + u'/' + kIncomingPrefix +
                             QString::number(QRandomGenerator::global()->generate64(), 16);
    QSaveFile out(incoming);
    if (!out.open(QIODevice::WriteOnly))
        return {cannotWrite(objects, out.errorString())};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(kChunk, Qt::Uninitialized);
    qint64 size = 0;
    for (;;) {
        const qint64 got = in.read(buffer.data(), kChunk);
        if (got < 0)
            return {QStringLiteral("无法读取要替换的音乐（%1）。").arg(in.errorString())};
        if (got == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), got));
        if (out.write(buffer.constData(), got) != got) {
            // A full disk gets its own message. Because writes are buffered, it may show up only
            // at commit, which is why the same test is repeated there.
            const bool full = out.error() == QFileDevice::ResourceError;
            return {full ? QStringLiteral("保存原始音乐的磁盘空间不足。")
                         : cannotWrite(objects, out.errorString())};
        }
        size += got;
        if (keepGoing && !keepGoing()) {
            // Stopping discards the partial copy and is reported as a failure like the others,
            // since this Result has no separate state for it.
            out.cancelWriting();
            return {QStringLiteral("操作被取消了。")};
        }
    }
    if (!out.commit()) {
        const bool full = out.error() == QFileDevice::ResourceError;
        return {full ? QStringLiteral("保存原始音乐的磁盘空间不足。")
                     : cannotWrite(objects, out.errorString())};
    }
    kept.sha256 = QString::fromLatin1(hash.result().toHex());
    kept.size = size;
    kept.linkTarget.clear();
    const QString final = keptFilePath(kept.sha256);
    // The same bytes may be kept already, for another track or game.
    std::error_code error;
    // std::filesystem::rename replaces an existing file, where QFile::rename would refuse.
    // Replacing does no harm here, as a file with the same digest holds the same bytes.
    std::filesystem::rename(QFileInfo(incoming).filesystemFilePath(),
                            QFileInfo(final).filesystemFilePath(), error);
    if (error) {
        QFile::remove(incoming);
        return {cannotWrite(objects, QString::fromStdString(error.message()))};
    }
    return {};
}

OriginalsStore::Result OriginalsStore::prepareReplacement(const QString& gameFolder,
                                                          const QString& trackName,
                                                          const QString& trackPath,
                                                          const QString& incomingSha256,
                                                          const std::function<bool()>& keepGoing,
                                                          std::optional<KeptTrack>& before) {
    Record record;
    if (Result loaded = load(gameFolder, record); !loaded.ok())
        return loaded;
    // The caller hands this to finishReplacement, which needs it to undo the entry if the track
    // isn't written.
    before = record.contains(trackName) ? std::optional(record.value(trackName)) : std::nullopt;

    const std::optional<TrackState> now = ReadTrackState(trackPath, keepGoing);
    if (!now)
        return {QStringLiteral("无法读取要替换的音乐。")};
    if (!now->exists)
        return {}; // nothing there to keep

    KeptTrack kept = before.value_or(KeptTrack{});
    kept.trackName = trackName;
    // Say A is kept and X was written. The next replacement, Y, finds X, which equals
    // lastWrittenSha256, so A stays the original. If the program dies after writing Y but before
    // finishReplacement, the track holds Y, which equals pendingSha256, and A still stays. A link
    // is kept out of the digest tests because its empty sha256 would match an empty
    // lastWrittenSha256 or pendingSha256.
    const bool ours =
        before && (sameContent(now->content, before->original) ||
                   (!now->content.isLink() && (now->content.sha256 == before->lastWrittenSha256 ||
                                               now->content.sha256 == before->pendingSha256)));
    QString replacedOriginal;
    if (!ours) {
        // The first replacement, or the game put a new version of the track
        // there since: what is there now is the original to keep.
        if (now->content.isLink()) {
            // A link is kept as text in the record, so no file is stored for it.
            kept.original = now->content;
        } else if (Result keptNow = keepBytes(trackPath, keepGoing, kept.original); !keptNow.ok()) {
            return keptNow;
        }
        // That digest was written over the former original and says nothing about the new one.
        kept.lastWrittenSha256.clear();
        if (before && !before->original.isLink() && before->original.sha256 != kept.original.sha256)
            replacedOriginal = before->original.sha256;
    }
    // Saved before the caller touches the track, so that a replacement cut short can still be
    // recognised by its digest.
    kept.pendingSha256 = incomingSha256;
    record.insert(trackName, kept);
    if (Result saved = save(gameFolder, record); !saved.ok()) {
        // The copy just made has no entry naming it, so it goes, unless another record uses the
        // same bytes. When ours is true the file was kept earlier and the record on disk still
        // names it.
        if (!ours && !kept.original.isLink())
            dropIfUnreferenced(kept.original.sha256);
        return saved;
    }
    // Only now does the record on disk name the new original. Dropping the old file earlier could
    // leave an entry pointing at nothing if the save failed.
    if (!replacedOriginal.isEmpty())
        dropIfUnreferenced(replacedOriginal);
    return {};
}

OriginalsStore::Result OriginalsStore::finishReplacement(const QString& gameFolder,
                                                         const QString& trackName, bool written,
                                                         const std::optional<KeptTrack>& before) {
    Record record;
    if (Result loaded = load(gameFolder, record); !loaded.ok())
        return loaded;
    if (!record.contains(trackName))
        return {};
    KeptTrack kept = record.value(trackName);
    if (written) {
        // From here on the written bytes are recognised through lastWrittenSha256, and a later
        // prepareReplacement won't take them for an original.
        kept.lastWrittenSha256 = kept.pendingSha256;
        kept.pendingSha256.clear();
        kept.replacedAt = QDateTime::currentDateTimeUtc();
        record.insert(trackName, kept);
        return save(gameFolder, record);
    }
    // The track was not touched. If it still holds a replacement, the entry
    // goes back to how it was; if it holds the original just kept, there is
    // nothing to restore, and the entry and its kept file go.
    const bool keptBefore = before && sameContent(before->original, kept.original);
    if (keptBefore)
        record.insert(trackName, *before);
    else
        record.remove(trackName);
    Result saved = save(gameFolder, record);
    // The save has to come first: isReferenced reads the records on disk, and the old entry there
    // would still count as a use of the file.
    if (saved.ok() && !keptBefore && !kept.original.isLink())
        dropIfUnreferenced(kept.original.sha256);
    return saved;
}

OriginalsStore::Result OriginalsStore::forget(const QString& gameFolder, const QString& trackName) {
    Record record;
    if (Result loaded = load(gameFolder, record); !loaded.ok())
        return loaded;
    if (!record.contains(trackName))
        return {};
    // The kept file may be deleted below, so its bytes must have been put back or given up before
    // this call. If the save fails, entry and file both stay.
    const KeptTrack kept = record.take(trackName);
    Result saved = save(gameFolder, record);
    if (saved.ok() && !kept.original.isLink())
        dropIfUnreferenced(kept.original.sha256);
    return saved;
}

bool OriginalsStore::isReferenced(const QString& sha256) const {
    // Kept files are shared by content, so the records of all games are searched, not just the one
    // being changed. Without a games folder the loop doesn't run and nothing is referenced.
    QDirIterator records(m_root + u'/' + kGames, {QStringLiteral("*.json")}, QDir::Files);
    while (records.hasNext()) {
        QFile file(records.next());
        if (!file.open(QIODevice::ReadOnly))
            return true; // unsure: keep the file
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        // A damaged record might name the file, so it counts as a use. One such record stops kept
        // files from being deleted, which costs space but loses no original.
        if (!document.isObject())
            return true;
        const QJsonObject tracks = document.object()[QStringLiteral("tracks")].toObject();
        for (const QJsonValue& entry : tracks)
            if (entry.toObject()[QStringLiteral("original")].toObject()[QStringLiteral("sha256")] ==
                sha256)
                return true;
    }
    return false;
}

void OriginalsStore::dropIfUnreferenced(const QString& sha256) {
    // An empty digest would make keptFilePath name the objects folder itself. A failed removal is
    // ignored: it leaves an unused file behind.
    if (!sha256.isEmpty() && !isReferenced(sha256))
        QFile::remove(keptFilePath(sha256));
}
