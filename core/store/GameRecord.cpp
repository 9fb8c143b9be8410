// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/store/GameRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QFileInfo>

bool KeptTrack::stillAsWritten(const QString& path) const {
    if (lastWrittenSha256.isEmpty() || writtenSize < 0)
        return false;
    const QFileInfo track(path);
    return track.isFile() && !track.isSymLink() && track.size() == writtenSize &&
           track.lastModified().toMSecsSinceEpoch() == writtenModifiedMs;
}

bool KeptTrack::keeps(const TrackContent& content) const {
    for (const TrackContent& original : originals)
        if (SameContent(original, content))
            return true;
    return false;
}

bool KeptTrack::wrote(const TrackContent& content) const {
    return !content.isLink() && !content.sha256.isEmpty() &&
           (content.sha256 == lastWrittenSha256 || content.sha256 == pendingSha256);
}

namespace RecordCodec {

namespace {
const QString kGameFolder = QStringLiteral("gameFolder");
const QString kTracks = QStringLiteral("tracks");
const QString kOriginals = QStringLiteral("originals");
const QString kOriginal = QStringLiteral("original"); // one original, as records had it first
const QString kSha256 = QStringLiteral("sha256");
const QString kSize = QStringLiteral("size");
const QString kSymlinkTarget = QStringLiteral("symlinkTarget");
const QString kLastWritten = QStringLiteral("lastWrittenSha256");
const QString kPending = QStringLiteral("pendingSha256");
const QString kReplacedAt = QStringLiteral("replacedAt");
const QString kWrittenSize = QStringLiteral("writtenSize");
const QString kWrittenModified = QStringLiteral("writtenModifiedMs");

QJsonObject encodeContent(const TrackContent& content) {
    QJsonObject object;
    if (content.isLink()) {
        object[kSymlinkTarget] = content.linkTarget;
    } else {
        object[kSha256] = content.sha256;
        object[kSize] = double(content.size);
    }
    return object;
}

TrackContent decodeContent(const QJsonObject& object) {
    TrackContent content;
    content.linkTarget = object[kSymlinkTarget].toString();
    content.sha256 = object[kSha256].toString();
    content.size = qint64(object[kSize].toDouble());
    return content;
}

QJsonObject encodeTrack(const KeptTrack& kept) {
    QJsonObject entry;
    QJsonArray originals;
    for (const TrackContent& original : kept.originals)
        originals.append(encodeContent(original));
    entry[kOriginals] = originals;
    if (!kept.lastWrittenSha256.isEmpty())
        entry[kLastWritten] = kept.lastWrittenSha256;
    if (!kept.pendingSha256.isEmpty())
        entry[kPending] = kept.pendingSha256;
    entry[kReplacedAt] = kept.replacedAt.toString(Qt::ISODate);
    if (kept.writtenSize >= 0) {
        entry[kWrittenSize] = double(kept.writtenSize);
        entry[kWrittenModified] = double(kept.writtenModifiedMs);
    }
    return entry;
}

// False for an entry that names no original, or one that is not a digest or
// a link: nothing could be restored from it.
bool decodeTrack(const QString& name, const QJsonObject& entry, KeptTrack& kept) {
    kept.trackName = name;
    if (entry.contains(kOriginals)) {
        for (const QJsonValue& original : entry[kOriginals].toArray()) {
            if (!original.isObject())
                return false;
            kept.originals.append(decodeContent(original.toObject()));
        }
    } else {
        kept.originals.append(decodeContent(entry[kOriginal].toObject()));
    }
    kept.lastWrittenSha256 = entry[kLastWritten].toString();
    kept.pendingSha256 = entry[kPending].toString();
    kept.replacedAt = QDateTime::fromString(entry[kReplacedAt].toString(), Qt::ISODate);
    kept.writtenSize = qint64(entry[kWrittenSize].toDouble(-1));
    kept.writtenModifiedMs = qint64(entry[kWrittenModified].toDouble());
    if (kept.originals.isEmpty())
        return false;
    for (const TrackContent& original : kept.originals)
        if (!original.isLink() && original.sha256.size() != 64)
            return false;
    return true;
}
} // namespace

QByteArray encode(const GameRecord& record) {
    QJsonObject tracks;
    for (const KeptTrack& kept : record.tracks)
        tracks[kept.trackName] = encodeTrack(kept);
    QJsonObject document;
    document[kGameFolder] = record.gameFolder;
    document[kTracks] = tracks;
    return QJsonDocument(document).toJson();
}

Result decode(const QByteArray& bytes, GameRecord& record) {
    record = {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject() || !document.object()[kTracks].isObject())
        return {Failure::RecordDamaged, {}, {}};
    record.gameFolder = document.object()[kGameFolder].toString();
    const QJsonObject tracks = document.object()[kTracks].toObject();
    for (auto it = tracks.begin(); it != tracks.end(); ++it) {
        KeptTrack kept;
        if (!it.value().isObject() || !decodeTrack(it.key(), it.value().toObject(), kept))
            return {Failure::RecordDamaged, {}, {}};
        record.tracks.insert(it.key(), kept);
    }
    return {};
}

} // namespace RecordCodec
