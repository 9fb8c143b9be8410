// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/MusicPack.h"

#include "core/store/GameRecord.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <array>
#include <cmath>
#include <utility>

namespace MusicPack {

namespace {
// The rule broken, for the user, and the same in developers' words.
Result unusable(Reason reason, const QString& detail, const QString& subject = {}) {
    // The subject is the piece at fault on its own, such as a track, a song's file or a format
    // number; callers that leave it out give an empty one.
    Result result(Failure::PackUnusable, detail);
    result.reason = reason;
    result.subject = subject;
    return result;
}

// Goes by the Unicode category Cc, so line breaks, tabs, DEL and U+0080 to U+009F count as well as
// the low codes. An empty text has none.
bool hasControlCharacter(const QString& text) {
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

// A whole number in [low, high] that JSON holds exactly.
bool wholeNumber(const QJsonValue& value, qint64 low, qint64 high, qint64& number) {
    // A missing key and a number written in quotes both fail here, so a field read this way is
    // required unless the caller tests for undefined first.
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // The range is tested before the cast, because converting a double that does not fit in a
    // qint64 is undefined. 3.0 passes as 3, while 1.5 fails since its floor is 1. On failure
    // `number` keeps its old value.
    if (!std::isfinite(d) || d != std::floor(d) || d < double(low) || d > double(high))
        return false;
    number = qint64(d);
    return true;
}

// A text of at most `most` characters with no control character but, where
// `lines`, line breaks; none said is an empty one.
bool optionalText(const QJsonObject& object, const QString& key, qsizetype most, bool lines,
                  QString& text) {
    const QJsonValue value = object.value(key);
    // A key that is absent leaves `text` untouched, which is empty for the fresh structs passed
    // in. A JSON null is not undefined and is refused below as no string.
    if (value.isUndefined())
        return true;
    // The size counts UTF-16 units, so a character outside the basic plane, such as most emoji,
    // uses up two of `most`.
    if (!value.isString() || value.toString().size() > most)
        return false;
    QString checked = value.toString();
    // Only the line feed is taken out before the check; a carriage return or a tab is still
    // refused, even in a text of several lines.
    if (lines)
        checked.remove(u'\n');
    if (hasControlCharacter(checked))
        return false;
    // The text is stored as it was given, line breaks included; `checked` served the test alone.
    text = value.toString();
    return true;
}

bool optionalFlag(const QJsonObject& object, const QString& key, bool& flag) {
    const QJsonValue value = object.value(key);
    // An absent flag keeps the default of the struct, which is false for both settings of a song.
    // The number 1 or the text "true" is no flag and is refused.
    if (value.isUndefined())
        return true;
    if (!value.isBool())
        return false;
    flag = value.toBool();
    return true;
}
// A song's credits, by their keys in the manifest.
std::array<std::pair<QString, QString*>, 4> creditsOf(PackSong& song) {
    // The pointers lead into `song`, so decodeSong can fill the fields through them; they hold
    // only as long as the song stays where it is.
    return {std::pair{QStringLiteral("title"), &song.title},
            std::pair{QStringLiteral("artist"), &song.artist},
            std::pair{QStringLiteral("source"), &song.source},
            std::pair{QStringLiteral("licence"), &song.licence}};
}

// For encodeSong, which only reads. Both overloads must name the same keys, or a credit would be
// written under a key that decodeSong does not look for.
std::array<std::pair<QString, const QString*>, 4> creditsOf(const PackSong& song) {
    return {std::pair{QStringLiteral("title"), &song.title},
            std::pair{QStringLiteral("artist"), &song.artist},
            std::pair{QStringLiteral("source"), &song.source},
            std::pair{QStringLiteral("licence"), &song.licence}};
}
} // namespace

bool IsPlainEntryName(const QString& name) {
    if (name.isEmpty() || name.size() > 1024 || hasControlCharacter(name))
        return false;
    // A backslash parts folders on Windows and a colon follows a drive letter there, so a name
    // with either could mean another place than the same name does elsewhere.
    if (name.contains(u'\\') || name.contains(u':'))
        return false;
    // The split keeps empty parts, so a slash at the start, at the end or doubled is refused:
    // "/a.mp3" gives "" and "a.mp3". Parts are compared whole, so "a..b" is a plain name while
    // "x/../y" is not.
    for (const QStringView part : QStringView(name).split(u'/'))
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    return true;
}

namespace {
// Used for the tracks' songs and the pools' songs alike, and read back by decodeSong: a key added
// here needs its counterpart there.
QJsonObject encodeSong(const PackSong& song) {
    QJsonObject entry{{QStringLiteral("track"), song.track},
                      {QStringLiteral("file"), song.file},
                      {QStringLiteral("sha256"), song.sha256},
                      {QStringLiteral("size"), double(song.size)},
                      {QStringLiteral("matchLoudness"), song.matchLoudness},
                      {QStringLiteral("fitFormat"), song.fitFormat}};
    // An empty credit is left out, and optionalText reads a missing key as empty, so nothing is
    // lost on the way back.
    for (const auto& [key, value] : creditsOf(song))
        if (!value->isEmpty())
            entry.insert(key, *value);
    // The digest decides whether the original is told at all. Without one its size, length and
    // loudness are dropped too, since decodeSong takes no original without a SHA-256.
    if (!song.originalSha256.isEmpty()) {
        QJsonObject original{{QStringLiteral("sha256"), song.originalSha256},
                             {QStringLiteral("size"), double(song.originalSize)}};
        // Zero stands for a length not known. Written out it would make decodeSong refuse the
        // song, as the least length it takes is 1.
        if (song.originalLengthMs > 0)
            original.insert(QStringLiteral("lengthMs"), double(song.originalLengthMs));
        // Kept to a tenth of a LUFS: -14.26 becomes -142.6, rounds to -143 and is written as
        // -14.3. A loudness read back may thus differ slightly from the one saved.
        if (song.originalLufs)
            original.insert(QStringLiteral("lufs"), std::round(*song.originalLufs * 10) / 10);
        entry.insert(QStringLiteral("original"), original);
    }
    // EncodeSongEdit gives JSON as bytes; they are parsed again so that the edit sits in the entry
    // as an object, the only form decodeSong accepts, and not as a quoted text.
    if (!song.edit.isNone())
        entry.insert(QStringLiteral("edit"),
                     QJsonDocument::fromJson(EncodeSongEdit(song.edit)).object());
    return entry;
}
} // namespace

// Writes the manifest as it stands. Names, counts and sizes are checked by decode, so the caller
// has to fill in what decode will accept.
QByteArray encode(const PackManifest& manifest) {
    QJsonArray songs;
    for (const PackSong& song : manifest.songs)
        songs.append(encodeSong(song));
    // The format is this program's own whatever pack the manifest was read from: one read as
    // format 1 is written again as format 2.
    QJsonObject root{{QStringLiteral("format"), kVersion},
                     {QStringLiteral("title"), manifest.title},
                     {QStringLiteral("songs"), songs}};
    // The file and its size go together, because decodeHeading refuses a cover with only one of
    // them.
    if (!manifest.cover.isEmpty())
        root.insert(QStringLiteral("cover"),
                    QJsonObject{{QStringLiteral("file"), manifest.cover},
                                {QStringLiteral("size"), double(manifest.coverSize)}});
    // Left out when empty; decode takes a missing list as no pools.
    if (!manifest.pools.isEmpty()) {
        QJsonArray pools;
        for (const PackSong& song : manifest.pools)
            pools.append(encodeSong(song));
        root.insert(QStringLiteral("pools"), pools);
    }
    for (const auto& [key, value] :
         {std::pair{QStringLiteral("author"), &manifest.author},
          std::pair{QStringLiteral("version"), &manifest.version},
          std::pair{QStringLiteral("description"), &manifest.description}})
        if (!value->isEmpty())
            root.insert(key, *value);
    // QJsonObject keeps its keys sorted, so they come out in that order and not in the order of
    // the inserts above.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

namespace {
// One song's entry on its own, before it is checked against the others.
Result decodeSong(const QJsonValue& value, PackSong& song) {
    if (!value.isObject())
        return unusable(Reason::PackSongNotAnObject, QStringLiteral("a song is not an object"));
    const QJsonObject object = value.toObject();
    // A key that is missing or holds no text reads as an empty string, so the types need no test
    // of their own here; an empty file name, for one, is refused by IsPlainEntryName.
    song.track = object.value(QStringLiteral("track")).toString();
    song.file = object.value(QStringLiteral("file")).toString();
    song.sha256 = object.value(QStringLiteral("sha256")).toString();
    if (!IsPlainTrackName(song.track))
        return unusable(Reason::PackTrackNameNotPlain,
                        QStringLiteral("track \"%1\" is not a plain file name").arg(song.track),
                        song.track);
    // The manifest's own name is taken, so no song may claim pack.json as its bytes.
    if (!IsPlainEntryName(song.file) || song.file == kManifestName)
        return unusable(
            Reason::PackSongNameNotPlain,
            QStringLiteral("song \"%1\" is not a plain name inside the pack").arg(song.file),
            song.file);
    if (!IsDigest(song.sha256))
        return unusable(Reason::PackNoDigest,
                        QStringLiteral("song \"%1\" has no SHA-256").arg(song.file), song.file);
    // The size must be said and be at least 1, so an empty song is refused. The upper bound, 2
    // GiB, also keeps the sum in PackFiles far from overflowing.
    if (!wholeNumber(object.value(QStringLiteral("size")), 1, kMaxSongBytes, song.size))
        return unusable(Reason::PackNoSize,
                        QStringLiteral("song \"%1\" has no size from 1 to %2 bytes")
                            .arg(song.file)
                            .arg(kMaxSongBytes),
                        song.file);
    if (!optionalFlag(object, QStringLiteral("matchLoudness"), song.matchLoudness) ||
        !optionalFlag(object, QStringLiteral("fitFormat"), song.fitFormat))
        return unusable(
            Reason::PackSettingNotAFlag,
            QStringLiteral("song \"%1\" has a setting that is not true or false").arg(song.file),
            song.file);
    if (const QJsonValue edit = object.value(QStringLiteral("edit")); !edit.isUndefined()) {
        // DecodeSongEdit reads bytes, so the nested object is turned back into a small document of
        // its own. An edit that is no object takes the same way out as one that cannot be read.
        const std::optional<SongEdit> read =
            edit.isObject()
                ? DecodeSongEdit(QJsonDocument(edit.toObject()).toJson(QJsonDocument::Compact))
                : std::nullopt;
        if (!read)
            return unusable(Reason::PackEditNotAnEdit,
                            QStringLiteral("song \"%1\" has an edit that is none").arg(song.file),
                            song.file);
        song.edit = *read;
    }
    // Each credit is written straight into `song` through its pointer, and the first one that
    // fails ends the reading with its key in the message.
    for (const auto& [key, value] : creditsOf(song))
        if (!optionalText(object, key, kMaxCreditLength, false, *value))
            return unusable(Reason::PackCreditNotALine,
                            QStringLiteral("song \"%1\": its %2 is not a line of at most %3 "
                                           "characters")
                                .arg(song.file, key)
                                .arg(kMaxCreditLength),
                            song.file);
    if (const QJsonValue original = object.value(QStringLiteral("original"));
        !original.isUndefined()) {
        // For a value that is no object this gives an empty one, so the lines below can read from
        // it freely; the test of isObject further down then refuses it.
        const QJsonObject made = original.toObject();
        song.originalSha256 = made.value(QStringLiteral("sha256")).toString();
        const QJsonValue length = made.value(QStringLiteral("lengthMs"));
        const QJsonValue lufs = made.value(QStringLiteral("lufs"));
        // Loudness a track can have: EBU R128 measures down to -70 LUFS, and
        // nothing digital is louder than a few LUFS above full scale.
        const bool lufsKnown = lufs.isDouble() && lufs.toDouble() >= -100 && lufs.toDouble() <= 10;
        if (lufsKnown)
            song.originalLufs = lufs.toDouble();
        // The digest and the size are required, the length and the loudness are not, but one that
        // is given must be in range: a lengthMs of 0 or a loudness of 20 refuses the song instead
        // of counting as not known.
        if (!original.isObject() || !IsDigest(song.originalSha256) ||
            !wholeNumber(made.value(QStringLiteral("size")), 1, kMaxSongBytes, song.originalSize) ||
            (!length.isUndefined() &&
             !wholeNumber(length, 1, kMaxTrackLengthMs, song.originalLengthMs)) ||
            (!lufs.isUndefined() && !lufsKnown))
            return unusable(Reason::PackOriginalNotKnown,
                            QStringLiteral("song \"%1\" names its game track without a "
                                           "SHA-256 and a size, or with a length or loudness "
                                           "no track has")
                                .arg(song.file),
                            song.file);
    }
    return {};
}

// The format, the title and who made the pack, from the manifest's root.
Result decodeHeading(const QJsonObject& root, PackManifest& manifest) {
    // The format is judged before any other field, so a pack from a newer program is reported as
    // newer and not for some field that this one would misread.
    qint64 format = 0;
    // The bound of 1048576 lies far above kVersion on purpose of the next check: format 3 has to
    // pass here to be refused there as newer.
    if (!wholeNumber(root.value(QStringLiteral("format")), 1, 1 << 20, format))
        return unusable(Reason::PackNoFormat,
                        QStringLiteral("%1 names no format").arg(kManifestName));
    if (format > kVersion)
        return unusable(Reason::PackNewerFormat,
                        QStringLiteral("format %1, made by a newer Tessaroon").arg(format),
                        QString::number(format));
    if (!optionalText(root, QStringLiteral("title"), kMaxTitleLength, false, manifest.title))
        return unusable(Reason::PackTitleNotALine,
                        QStringLiteral("the title is not a line of at most %1 characters")
                            .arg(kMaxTitleLength));
    // Only the description may have line breaks. All three may be missing, as they are in a pack
    // that does not say who made it.
    if (!optionalText(root, QStringLiteral("author"), kMaxCreditLength, false, manifest.author) ||
        !optionalText(root, QStringLiteral("version"), kMaxCreditLength, false, manifest.version) ||
        !optionalText(root, QStringLiteral("description"), kMaxDescriptionLength, true,
                      manifest.description))
        return unusable(Reason::PackCreditNotALine,
                        QStringLiteral("the author, version or description is not text of at "
                                       "most %1 characters")
                            .arg(kMaxDescriptionLength));
    if (const QJsonValue cover = root.value(QStringLiteral("cover")); !cover.isUndefined()) {
        // Anything without a file name leaves this empty, and IsPlainEntryName refuses an empty
        // name, so a cover that is given must name its file.
        manifest.cover = cover.toObject().value(QStringLiteral("file")).toString();
        if (!cover.isObject() || !IsPlainEntryName(manifest.cover) ||
            manifest.cover == kManifestName ||
            !wholeNumber(cover.toObject().value(QStringLiteral("size")), 1, kMaxCoverBytes,
                         manifest.coverSize))
            return unusable(
                Reason::PackCoverNotAFile,
                QStringLiteral("the cover is not a file of at most %1 bytes").arg(kMaxCoverBytes));
    }
    return {};
}
} // namespace

namespace {
// The songs a pack holds, each file once: one song for several tracks, or
// several pools, is one set of bytes.
struct PackFiles {
    // Keyed by the file's name exactly as written, letter case included, with the first song that
    // named it.
    QHash<QString, PackSong> byName;
    qint64 total = 0;

    Result holdOnce(const PackSong& song) {
        // A file named again must agree in digest and size, and then adds nothing to the total:
        // one song of 5 MB for three tracks counts as 5 MB, not 15.
        if (const auto same = byName.constFind(song.file); same != byName.cend()) {
            if (same->sha256 != song.sha256 || same->size != song.size)
                return unusable(
                    Reason::PackSongTwoContents,
                    QStringLiteral("song \"%1\" is named with two contents").arg(song.file),
                    song.file);
            return {};
        }
        byName.insert(song.file, song);
        // Checked after each addition, so with songs of at most 2 GiB the total never gets beyond
        // 66 GiB before the pack is refused.
        total += song.size;
        if (total > kMaxPackBytes)
            return unusable(Reason::PackTooManyBytes,
                            QStringLiteral("more than %1 bytes of songs").arg(kMaxPackBytes));
        return {};
    }
};

// The songs of the tracks' pools, at most as many a track as a pool holds.
Result decodePools(const QJsonArray& pools, PackFiles& files, PackManifest& manifest) {
    // Counted by the case-folded track, so "Theme.mp3" and "theme.mp3" fill one pool.
    QHash<QString, qsizetype> poolSizes;
    for (const QJsonValue& value : pools) {
        PackSong song;
        if (Result decoded = decodeSong(value, song); !decoded.ok())
            return decoded;
        // A track not seen yet starts at 0 and this song is counted before the comparison, so a
        // pool of exactly kMostSongs passes and the next song is refused.
        if (++poolSizes[song.track.toCaseFolded()] > TrackPool::kMostSongs)
            return unusable(Reason::PackTooManySongs,
                            QStringLiteral("more than %1 songs in the pool of \"%2\"")
                                .arg(TrackPool::kMostSongs)
                                .arg(song.track));
        if (Result held = files.holdOnce(song); !held.ok())
            return held;
        manifest.pools << song;
    }
    return {};
}
} // namespace

Result decode(const QByteArray& bytes, PackManifest& manifest) {
    // Clears what an earlier call left. After a failure the manifest may hold the part read so
    // far, so it is of use only when the result is ok.
    manifest = {};
    // Comes before the parsing, so that an oversized manifest costs no work or memory for its
    // JSON.
    if (bytes.size() > kMaxManifestBytes)
        return unusable(
            Reason::PackManifestTooLarge,
            QStringLiteral("%1 is larger than %2 bytes").arg(kManifestName).arg(kMaxManifestBytes));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A JSON array parses without an error, so the root has to be tested as well.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return unusable(
            Reason::PackManifestNotJson,
            QStringLiteral("%1 is not JSON: %2").arg(kManifestName, error.errorString()));
    const QJsonObject root = document.object();
    if (Result heading = decodeHeading(root, manifest); !heading.ok())
        return heading;
    const QJsonValue songs = root.value(QStringLiteral("songs"));
    // An empty list passes: a pack may hold pools alone.
    if (!songs.isArray())
        return unusable(Reason::PackNoSongs,
                        QStringLiteral("%1 lists no songs").arg(kManifestName));
    if (songs.toArray().size() > kMaxSongs)
        return unusable(Reason::PackTooManySongs,
                        QStringLiteral("more than %1 songs").arg(kMaxSongs));
    const QJsonValue pools = root.value(QStringLiteral("pools"));
    if (!pools.isUndefined() && !pools.isArray())
        return unusable(Reason::PackNoSongs,
                        QStringLiteral("the pools of %1 are no list").arg(kManifestName));
    // Songs and pools share one limit: 4000 songs with 97 pool entries make 4097 and are refused.
    // Missing pools read as an empty array and add 0.
    if (songs.toArray().size() + pools.toArray().size() > kMaxSongs)
        return unusable(Reason::PackTooManySongs,
                        QStringLiteral("more than %1 songs").arg(kMaxSongs));
    QSet<QString> tracks;
    // One record for both lists, so a file named by a pool and by a track is counted once and must
    // have the same contents in both.
    PackFiles files;
    // The pools' tracks do not go into `tracks`, so a track may have a song of its own and a pool
    // besides.
    if (Result decoded = decodePools(pools.toArray(), files, manifest); !decoded.ok())
        return decoded;
    for (const QJsonValue& value : songs.toArray()) {
        PackSong song;
        if (Result decoded = decodeSong(value, song); !decoded.ok())
            return decoded;
        // Two songs for one track would leave which one wins to chance; on
        // Windows and macOS names differing in case are one file.
        const QString folded = song.track.toCaseFolded();
        if (tracks.contains(folded))
            return unusable(Reason::PackTrackTwice,
                            QStringLiteral("track \"%1\" is named twice").arg(song.track),
                            song.track);
        tracks.insert(folded);
        if (Result held = files.holdOnce(song); !held.ok())
            return held;
        // Added only once every check has passed, in the order of the manifest.
        manifest.songs << song;
    }
    return {};
}

} // namespace MusicPack
