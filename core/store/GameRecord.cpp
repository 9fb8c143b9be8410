// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/store/GameRecord.h"

#include "platform/LinkText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

// Answers which stored files a track's entry still needs, merges two entries of one track, and
// turns a whole record into JSON and back. RecordCodec writes through encodeDocument(), which goes
// down from tracks to contents, identities and pools; decode() takes the same way back and refuses
// the whole record when a part that is acted on is malformed. The comparing functions tell whether
// two values would be written alike without writing them, so they have to follow the encoders
// field by field.
bool KeptTrack::stillAsWritten(const QString& path) const {
    return hasReplacement() && written.valid && IdentityOf(path) == written;
}

bool KeptTrack::keeps(const TrackContent& content) const {
    for (const TrackContent& original : originals)
        if (SameContent(original, content))
            return true;
    return false;
}

// A pending digest counts as written too, so a replacement that was only begun is still known as
// one. The empty digest is ruled out first: an entry with no replacement or nothing pending holds
// empty text there, which would match it.
bool KeptTrack::wrote(const TrackContent& content) const {
    return !content.isLink() && !content.sha256.isEmpty() &&
           (content.sha256 == lastWrittenSha256 || content.sha256 == pendingSha256);
}

// Gathers the digest of each stored file the entry refers to: originals, the replacement, a
// pending one and the pool's songs. Links are left out, having no bytes stored under a digest.
// Content used twice appears once, as this is a set.
QSet<QString> KeptTrack::keptDigests() const {
    QSet<QString> digests;
    for (const TrackContent& original : originals)
        if (!original.isLink())
            digests.insert(original.sha256);
    if (hasReplacement())
        digests.insert(lastWrittenSha256);
    if (!pendingSha256.isEmpty())
        digests.insert(pendingSha256);
    digests.unite(pool.digests());
    return digests;
}

QSet<QString> GameRecord::keptDigests() const {
    QSet<QString> digests;
    for (const KeptTrack& kept : tracks)
        digests.unite(kept.keptDigests());
    // Entries under `removed` still refer to their files, so leaving them out would make those
    // files look unneeded.
    for (const KeptTrack& kept : removed)
        digests.unite(kept.keptDigests());
    return digests;
}

// Joins two entries of the same track: the one replaced last gives everything but the originals
// and the pool, which are put together from both. Example without pools: the older entry keeps G
// and wrote R, the newer keeps R and wrote S. R is a replacement and no version of the game's, so
// the result keeps G and wrote S, and `letGo` receives R.
KeptTrack MergedEntries(const KeptTrack& a, const KeptTrack& b, QSet<QString>& letGo) {
    // An entry without a valid time counts as the older. With equal times `b` is the newer; with
    // no valid time on either side `a` is.
    const bool aFirst = !b.replacedAt.isValid()   ? false
                        : !a.replacedAt.isValid() ? true
                                                  : a.replacedAt <= b.replacedAt;
    const KeptTrack& older = aFirst ? a : b;
    const KeptTrack& newer = aFirst ? b : a;
    KeptTrack merged = newer;
    merged.originals.clear();
    QList<TrackContent> everything;
    // Takes the versions of one entry that were not met before. One the other entry wrote is noted
    // in `everything` only, since it got among the originals by being found in the track after
    // that replacement.
    const auto add = [&](const KeptTrack& from, const KeptTrack& other) {
        for (const TrackContent& version : from.originals) {
            bool known = false;
            for (const TrackContent& already : everything)
                known = known || SameContent(already, version);
            if (known)
                continue;
            everything << version;
            if (!other.wrote(version))
                merged.originals << version;
        }
    };
    // The older entry goes first, so its versions stand before the newer one's, and a version both
    // hold keeps its earlier place.
    add(older, newer);
    add(newer, older);
    merged.pool = TrackPool::merged(older.pool, newer.pool);
    // Never an entry without a version of the game's: better one too many.
    if (merged.originals.isEmpty())
        merged.originals = everything;
    // What either entry referred to and the merged one no longer does. The digests in use by other
    // tracks are not looked at here, so a file listed may still be needed elsewhere.
    letGo = a.keptDigests() | b.keptDigests();
    letGo.subtract(merged.keptDigests());
    return merged;
}

// Accepts a single file name and nothing that could lead to another folder. Both slashes and the
// colon are refused on every platform, so a record reads the same on each: "a..b.mp3" passes,
// "../b.mp3" does not.
bool IsPlainTrackName(const QString& name) {
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

// Only lower case passes: digests are compared as text, and "AB" and "ab" would count as two
// files.
bool IsDigest(const QString& text) {
    if (text.size() != 64)
        return false;
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

namespace RecordCodec {

namespace {
// These keys are the format on disk: changing one makes the field unreadable in records already
// written. Several serve in more than one place, such as kEdit in a track's entry and in a pool
// song.
const QString kVersionKey = QStringLiteral("version");
const QString kGameFolder = QStringLiteral("gameFolder");
const QString kTracks = QStringLiteral("tracks");
const QString kRemoved = QStringLiteral("removed");
const QString kOriginals = QStringLiteral("originals");
const QString kOriginal = QStringLiteral("original"); // one original, as records had it first
const QString kSha256 = QStringLiteral("sha256");
// A JSON number in a content or a pool song, but a decimal string in an identity.
const QString kSize = QStringLiteral("size");
const QString kSymlinkTarget = QStringLiteral("symlinkTarget");
// A link's text that is no UTF-8, as its bytes in base64 (JSON holds text only).
const QString kSymlinkTargetBytes = QStringLiteral("symlinkTargetBytes");
const QString kLastWritten = QStringLiteral("lastWrittenSha256");
const QString kPending = QStringLiteral("pendingSha256");
const QString kReplacedAt = QStringLiteral("replacedAt");
const QString kWritten = QStringLiteral("written");
const QString kEdit = QStringLiteral("edit");
const QString kDevice = QStringLiteral("device");
const QString kFile = QStringLiteral("file");
const QString kModified = QStringLiteral("modifiedNs");
const QString kChanged = QStringLiteral("changedNs");
const QString kPool = QStringLiteral("pool");
const QString kSongs = QStringLiteral("songs");
const QString kPicks = QStringLiteral("picks");
const QString kName = QStringLiteral("name");
const QString kMatchLoudness = QStringLiteral("matchLoudness");
const QString kFitFormat = QStringLiteral("fitFormat");
const QString kAddedAt = QStringLiteral("addedAt");
const QString kAt = QStringLiteral("at");
// A pool song's name is a file's name, as a list shows it.
constexpr qsizetype kLongestSongName = 1024;

// JSON numbers are doubles: 64-bit values go as decimal strings.
QString number(quint64 value) {
    // As a double, 9007199254740993 would come back as 9007199254740992.
    return QString::number(value);
}
QString number(qint64 value) {
    return QString::number(value);
}
// toString() gives empty text for a value that is no string, which does not parse: a missing field
// and a plain JSON number both end as nothing.
std::optional<qint64> integerOf(const QJsonValue& value) {
    bool ok = false;
    const qint64 n = value.toString().toLongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}
std::optional<quint64> unsignedOf(const QJsonValue& value) {
    bool ok = false;
    const quint64 n = value.toString().toULongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

QJsonObject encodeContent(const TrackContent& content) {
    QJsonObject object;
    if (content.isLink()) {
        // The text is written even when the bytes follow; decodeContent() then lets the bytes win.
        object[kSymlinkTarget] = content.linkTarget;
        if (LinkText::holdsBytes(content.linkTarget))
            object[kSymlinkTargetBytes] =
                QString::fromLatin1(LinkText::bytesOf(content.linkTarget).toBase64());
    } else {
        // A double holds whole numbers exactly up to 2^53, about 9.007e15, which lies above the
        // limit decodeContent() sets.
        object[kSha256] = content.sha256;
        object[kSize] = double(content.size);
    }
    return object;
}

// Reads a link or a file. A link's text settles the matter, and a digest or size beside it is not
// looked at; without one, both have to be there and valid.
bool decodeContent(const QJsonValue& value, TrackContent& content) {
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    content.linkTarget = object[kSymlinkTarget].toString();
    if (const QJsonValue bytes = object[kSymlinkTargetBytes]; !bytes.isUndefined()) {
        const auto decoded = QByteArray::fromBase64Encoding(
            bytes.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // A value that is no string would read as empty text, so its type is asked for as well. A
        // link's target can be neither empty nor hold a zero byte.
        if (!bytes.isString() || !decoded || (*decoded).isEmpty() || (*decoded).contains('\0'))
            return false;
        content.linkTarget = LinkText::fromBytes(*decoded);
    }
    if (content.isLink())
        return true;
    content.sha256 = object[kSha256].toString();
    // The default of -1 makes a missing size, or one that is no number, fail the range check
    // below.
    const double size = object[kSize].toDouble(-1);
    // In range before it is converted: a double beyond qint64 has no value
    // there (1e30 is undefined behaviour, not a large size).
    if (!(size >= 0 && size < 9.0e15))
        return false;
    content.size = qint64(size);
    // Converting back finds fractions: 12.5 becomes 12, which is not 12.5, and is refused.
    return IsDigest(content.sha256) && double(content.size) == size;
}

// Whether the identity is valid is not written: encodeTrack() leaves out one that is not, so being
// there says it.
QJsonObject encodeIdentity(const FileIdentity& identity) {
    QJsonObject object;
    object[kDevice] = number(identity.device);
    object[kFile] = number(identity.file);
    object[kSize] = number(identity.size);
    object[kModified] = number(identity.modifiedNs);
    object[kChanged] = number(identity.changedNs);
    return object;
}

// An identity that cannot be read is none: the track is then read once.
FileIdentity decodeIdentity(const QJsonValue& value) {
    FileIdentity identity;
    const QJsonObject object = value.toObject();
    const auto device = unsignedOf(object[kDevice]);
    const auto file = unsignedOf(object[kFile]);
    const auto size = integerOf(object[kSize]);
    const auto modified = integerOf(object[kModified]);
    const auto changed = integerOf(object[kChanged]);
    // All five or none: an identity with one field made up could match a file that is not the one
    // written.
    if (!device || !file || !size || !modified || !changed)
        return identity;
    // The last member is not part of the record, so it starts at 0.
    identity = {true, *device, *file, *size, *modified, *changed, 0};
    return identity;
}

QJsonObject encodePool(const TrackPool& pool) {
    QJsonArray songs;
    for (const PoolSong& song : pool.songs) {
        QJsonObject object{{kSha256, song.sha256},
                           {kSize, double(song.size)},
                           {kName, song.name},
                           {kAddedAt, song.addedAt.toString(Qt::ISODate)}};
        // An edit or a flag is written only when set. decodePoolSong() reads a missing one as no
        // edit or false, so the two have to keep the same defaults.
        if (!song.edit.isNone())
            object[kEdit] = QJsonDocument::fromJson(EncodeSongEdit(song.edit)).object();
        if (song.matchLoudness)
            object[kMatchLoudness] = true;
        if (song.fitFormat)
            object[kFitFormat] = true;
        songs.append(object);
    }
    QJsonArray picks;
    for (const PoolPick& pick : pool.picks)
        picks.append(QJsonObject{{kSha256, pick.sha256}, {kAt, pick.at.toString(Qt::ISODate)}});
    return {{kSongs, songs}, {kPicks, picks}};
}

// False for a pool that is not one this program writes: more songs than a
// pool holds, a song not named by its digest or without a name, an edit the
// command line would refuse (it is acted on, so none is made up for it).
bool decodePoolSong(const QJsonValue& value, PoolSong& song) {
    const QJsonObject object = value.toObject();
    song.sha256 = object[kSha256].toString();
    const double size = object[kSize].toDouble(-1);
    if (!value.isObject() || !IsDigest(song.sha256) || !(size >= 0 && size < 9.0e15) ||
        !object[kName].isString())
        return false;
    // Converted only after the range check above; the comparison at the end then refuses a size
    // that is not whole.
    song.size = qint64(size);
    song.name = object[kName].toString();
    // A time that cannot be read leaves an invalid one and does not cost the song.
    song.addedAt = QDateTime::fromString(object[kAddedAt].toString(), Qt::ISODate);
    song.matchLoudness = object[kMatchLoudness].toBool();
    song.fitFormat = object[kFitFormat].toBool();
    // DecodeSongEdit() takes JSON as bytes, so the object is written out again for it. An edit of
    // another type counts as unreadable and fails the song, while a missing one means none.
    if (const QJsonValue edit = object[kEdit]; !edit.isUndefined()) {
        const std::optional<SongEdit> decoded =
            edit.isObject()
                ? DecodeSongEdit(QJsonDocument(edit.toObject()).toJson(QJsonDocument::Compact))
                : std::nullopt;
        if (!decoded)
            return false;
        song.edit = *decoded;
    }
    return !song.name.isEmpty() && song.name.size() <= kLongestSongName &&
           double(song.size) == size;
}

bool decodePool(const QJsonValue& value, TrackPool& pool) {
    // A track without a pool has no such key, and this is no damage.
    if (value.isUndefined())
        return true;
    const QJsonArray songs = value.toObject()[kSongs].toArray();
    const QJsonArray picks = value.toObject()[kPicks].toArray();
    if (!value.isObject() || songs.size() > TrackPool::kMostSongs)
        return false;
    for (const QJsonValue& each : songs) {
        PoolSong song;
        // A digest names one song in a pool, so a second song with the same one refuses the pool.
        if (!decodePoolSong(each, song) || pool.song(song.sha256))
            return false;
        pool.songs << song;
    }
    // Only the last picks count; more than this program keeps are no harm.
    for (qsizetype i = std::max<qsizetype>(0, picks.size() - TrackPool::kMostPicks);
         i < picks.size(); ++i) {
        const QJsonObject pick = picks[i].toObject();
        if (!IsDigest(pick[kSha256].toString()))
            return false;
        pool.picks << PoolPick{pick[kSha256].toString(),
                               QDateTime::fromString(pick[kAt].toString(), Qt::ISODate)};
    }
    return true;
}

// The track's name is not in the entry: it is the key the entry stands under, and decodeTrack()
// gets it from there.
QJsonObject encodeTrack(const KeptTrack& kept) {
    QJsonObject entry;
    QJsonArray originals;
    for (const TrackContent& original : kept.originals)
        originals.append(encodeContent(original));
    entry[kOriginals] = originals;
    if (kept.hasReplacement())
        entry[kLastWritten] = kept.lastWrittenSha256;
    if (!kept.pendingSha256.isEmpty())
        entry[kPending] = kept.pendingSha256;
    entry[kReplacedAt] = kept.replacedAt.toString(Qt::ISODate);
    if (kept.written.valid)
        entry[kWritten] = encodeIdentity(kept.written);
    // An edit says how the replacement was made, so it goes out only beside one; decodeTrack()
    // asks for the replacement's digest in the same way.
    if (kept.hasReplacement() && !kept.writtenEdit.isNone())
        entry[kEdit] = QJsonDocument::fromJson(EncodeSongEdit(kept.writtenEdit)).object();
    if (!kept.pool.isEmpty())
        entry[kPool] = encodePool(kept.pool);
    return entry;
}

// False for an entry that names no original, or names anything but kept
// files by their digests: nothing could be restored from it, and a path in a
// digest's place would lead out of the store.
bool decodeTrack(const QString& name, const QJsonObject& entry, KeptTrack& kept) {
    kept.trackName = name;
    // The list wins where both forms are there. Without it the entry has to hold the single
    // original, and a missing one fails in decodeContent().
    if (entry.contains(kOriginals)) {
        if (!entry[kOriginals].isArray())
            return false;
        for (const QJsonValue& original : entry[kOriginals].toArray()) {
            TrackContent content;
            if (!decodeContent(original, content))
                return false;
            kept.originals.append(content);
        }
    } else {
        TrackContent content;
        if (!decodeContent(entry[kOriginal], content))
            return false;
        kept.originals.append(content);
    }
    kept.lastWrittenSha256 = entry[kLastWritten].toString();
    kept.pendingSha256 = entry[kPending].toString();
    kept.replacedAt = QDateTime::fromString(entry[kReplacedAt].toString(), Qt::ISODate);
    kept.written = decodeIdentity(entry[kWritten]);
    // Only ever told, never acted on: one that is no edit is forgotten, not
    // a damaged record.
    if (entry[kEdit].isObject() && !kept.lastWrittenSha256.isEmpty())
        kept.writtenEdit =
            DecodeSongEdit(QJsonDocument(entry[kEdit].toObject()).toJson(QJsonDocument::Compact))
                .value_or(SongEdit{});
    // An empty digest is valid here and means no replacement, or nothing pending. An empty list of
    // originals is not: the loop above accepts it, and this is where it is refused.
    return !kept.originals.isEmpty() && decodePool(entry[kPool], kept.pool) &&
           (kept.lastWrittenSha256.isEmpty() || IsDigest(kept.lastWrittenSha256)) &&
           (kept.pendingSha256.isEmpty() || IsDigest(kept.pendingSha256));
}
} // namespace

namespace {
QJsonDocument encodeDocument(const GameRecord& record) {
    QJsonObject tracks;
    for (const KeptTrack& kept : record.tracks)
        tracks[kept.trackName] = encodeTrack(kept);
    const auto hasPool = [](const QMap<QString, KeptTrack>& entries) {
        return std::any_of(entries.cbegin(), entries.cend(),
                           [](const KeptTrack& kept) { return !kept.pool.isEmpty(); });
    };
    QJsonObject document;
    // The number follows the content: a single pool song, even under a removed entry, asks for
    // kVersion, and the record goes back to kVersionWithoutPools when the last pool is empty.
    document[kVersionKey] =
        hasPool(record.tracks) || hasPool(record.removed) ? kVersion : kVersionWithoutPools;
    document[kGameFolder] = record.gameFolder;
    document[kTracks] = tracks;
    // Left out when empty, which decode() reads as no removed entries.
    if (!record.removed.isEmpty()) {
        QJsonObject removed;
        for (const KeptTrack& kept : record.removed)
            removed[kept.trackName] = encodeTrack(kept);
        document[kRemoved] = removed;
    }
    return QJsonDocument(document);
}
} // namespace

QByteArray encode(const GameRecord& record) {
    return encodeDocument(record).toJson();
}

// The compact form holds no line break, as JSON escapes those inside strings. decode() reads both
// forms.
QByteArray encodeOneLine(const GameRecord& record) {
    return encodeDocument(record).toJson(QJsonDocument::Compact);
}

namespace {
// With a link on either side only the targets count, since encodeContent() writes no digest or
// size for one. Sizes are compared as doubles because that is how they are written.
bool sameContentEncoding(const TrackContent& a, const TrackContent& b) {
    if (a.isLink() || b.isLink())
        return a.linkTarget == b.linkTarget;
    return a.sha256 == b.sha256 && double(a.size) == double(b.size);
}

bool sameIdentityEncoding(const FileIdentity& a, const FileIdentity& b) {
    // Two invalid identities are alike whatever else they hold, as neither is written.
    if (!a.valid || !b.valid)
        return a.valid == b.valid;
    return a.device == b.device && a.file == b.file && a.size == b.size &&
           a.modifiedNs == b.modifiedNs && a.changedNs == b.changedNs;
}

// Written in ISO form to the second, with its offset; an invalid time as
// the empty text.
bool sameTimeEncoding(const QDateTime& a, const QDateTime& b) {
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    // With the same kind of time and the same offset, the texts differ only if the seconds do:
    // 12:00:00.2 and 12:00:00.9 are alike. Otherwise the texts decide, so 12:00+02:00 and 10:00Z
    // differ though they are the same moment.
    if (a.timeSpec() == b.timeSpec() && a.offsetFromUtc() == b.offsetFromUtc())
        return a.toSecsSinceEpoch() == b.toSecsSinceEpoch();
    return a.toString(Qt::ISODate) == b.toString(Qt::ISODate);
}

// Compares place by place, as songs and picks are written as arrays: the same songs in another
// order are another encoding. A field added to encodePool() has to be added here, or a change to
// it would pass for none.
bool samePoolEncoding(const TrackPool& a, const TrackPool& b) {
    if (a.songs.size() != b.songs.size() || a.picks.size() != b.picks.size())
        return false;
    for (qsizetype i = 0; i < a.songs.size(); ++i) {
        const PoolSong& x = a.songs[i];
        const PoolSong& y = b.songs[i];
        if (x.sha256 != y.sha256 || double(x.size) != double(y.size) || x.name != y.name ||
            x.edit != y.edit || x.matchLoudness != y.matchLoudness || x.fitFormat != y.fitFormat ||
            !sameTimeEncoding(x.addedAt, y.addedAt))
            return false;
    }
    for (qsizetype i = 0; i < a.picks.size(); ++i)
        if (a.picks[i].sha256 != b.picks[i].sha256 ||
            !sameTimeEncoding(a.picks[i].at, b.picks[i].at))
            return false;
    return true;
}

bool sameTrackEncoding(const KeptTrack& a, const KeptTrack& b) {
    if (a.trackName != b.trackName || a.originals.size() != b.originals.size() ||
        a.lastWrittenSha256 != b.lastWrittenSha256 || a.pendingSha256 != b.pendingSha256 ||
        !sameIdentityEncoding(a.written, b.written) ||
        (a.hasReplacement() && a.writtenEdit != b.writtenEdit) || !samePoolEncoding(a.pool, b.pool))
        return false;
    for (qsizetype i = 0; i < a.originals.size(); ++i)
        if (!sameContentEncoding(a.originals[i], b.originals[i]))
            return false;
    return sameTimeEncoding(a.replacedAt, b.replacedAt);
}
} // namespace

bool sameEncoding(const KeptTrack& a, const KeptTrack& b) {
    return sameTrackEncoding(a, b);
}

bool sameEncoding(const GameRecord& a, const GameRecord& b) {
    if (a.gameFolder != b.gameFolder)
        return false;
    for (const auto& [x, y] :
         {std::pair{&a.tracks, &b.tracks}, std::pair{&a.removed, &b.removed}}) {
        // Equal sizes let the loop below walk both maps in step and test the end of one only; QMap
        // gives its keys in order, so equal maps line up.
        if (x->size() != y->size())
            return false;
        for (auto i = x->cbegin(), j = y->cbegin(); i != x->cend(); ++i, ++j)
            if (i.key() != j.key() || !sameTrackEncoding(i.value(), j.value()))
                return false;
    }
    return true;
}

// Clears `record` first and fills it while reading, so after a failure it may hold some of the
// entries: only a result that is ok makes it usable. Bytes that are no JSON, or none at all, give
// a document that is no object and end as damaged.
Result decode(const QByteArray& bytes, GameRecord& record) {
    record = {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject() || !document.object()[kTracks].isObject())
        return {Failure::RecordDamaged, QStringLiteral("not a record"), {}};
    // No version is the first; any other is a whole number this program
    // knows. "3", 2.5 or 4294967298 read as a number would be some other
    // format's record taken for the first.
    const QJsonValue versionValue = document.object()[kVersionKey];
    const double versionNumber = versionValue.isUndefined() ? 1.0 : versionValue.toDouble(-1);
    if (!versionValue.isUndefined() && !versionValue.isDouble())
        return {Failure::RecordDamaged, QStringLiteral("format is no number"), {}};
    // The range is checked before the conversion to int, which has no defined result for a number
    // too large for it.
    if (!(versionNumber >= 1 && versionNumber <= kVersion) ||
        versionNumber != double(int(versionNumber)))
        return {Failure::RecordDamaged, QStringLiteral("format %1").arg(versionNumber), {}};
    record.gameFolder = document.object()[kGameFolder].toString();
    const QJsonValue removed = document.object().value(kRemoved);
    if (!removed.isUndefined() && !removed.isObject())
        return {Failure::RecordDamaged, QStringLiteral("removed entries"), {}};
    for (const auto& [key, into] :
         {std::pair{kTracks, &record.tracks}, std::pair{kRemoved, &record.removed}}) {
        const QJsonObject entries = document.object()[key].toObject();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            KeptTrack kept;
            // One bad name fails the whole record. A key such as "../a.mp3" is stopped here,
            // before its entry is read or stored.
            if (!IsPlainTrackName(it.key()))
                return {Failure::RecordDamaged, QStringLiteral("track name"), {}};
            if (!it.value().isObject() || !decodeTrack(it.key(), it.value().toObject(), kept))
                return {Failure::RecordDamaged, QStringLiteral("entry of %1").arg(it.key()), {}};
            into->insert(it.key(), kept);
        }
    }
    return {};
}

} // namespace RecordCodec
