// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/MusicPack.h"

#include "core/store/GameRecord.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>

namespace MusicPack {

namespace {
// The rule broken, for the user, and the same in developers' words.
Result unusable(Reason reason, const QString& detail, const QString& subject = {}) {
    Result result(Failure::PackUnusable, detail);
    result.reason = reason;
    result.subject = subject;
    return result;
}

bool hasControlCharacter(const QString& text) {
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

// A whole number in [low, high] that JSON holds exactly.
bool wholeNumber(const QJsonValue& value, qint64 low, qint64 high, qint64& number) {
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < double(low) || d > double(high))
        return false;
    number = qint64(d);
    return true;
}

bool optionalFlag(const QJsonObject& object, const QString& key, bool& flag) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return true;
    if (!value.isBool())
        return false;
    flag = value.toBool();
    return true;
}
} // namespace

bool IsPlainEntryName(const QString& name) {
    if (name.isEmpty() || name.size() > 1024 || hasControlCharacter(name))
        return false;
    if (name.contains(u'\\') || name.contains(u':'))
        return false;
    for (const QStringView part : QStringView(name).split(u'/'))
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    return true;
}

QByteArray encode(const PackManifest& manifest) {
    QJsonArray songs;
    for (const PackSong& song : manifest.songs) {
        QJsonObject entry{{QStringLiteral("track"), song.track},
                          {QStringLiteral("file"), song.file},
                          {QStringLiteral("sha256"), song.sha256},
                          {QStringLiteral("size"), double(song.size)},
                          {QStringLiteral("matchLoudness"), song.matchLoudness},
                          {QStringLiteral("fitFormat"), song.fitFormat}};
        if (!song.edit.isNone())
            entry.insert(QStringLiteral("edit"),
                         QJsonDocument::fromJson(EncodeSongEdit(song.edit)).object());
        songs.append(entry);
    }
    const QJsonObject root{{QStringLiteral("format"), kVersion},
                           {QStringLiteral("title"), manifest.title},
                           {QStringLiteral("songs"), songs}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

namespace {
// One song's entry on its own, before it is checked against the others.
Result decodeSong(const QJsonValue& value, PackSong& song) {
    if (!value.isObject())
        return unusable(Reason::PackSongNotAnObject, QStringLiteral("a song is not an object"));
    const QJsonObject object = value.toObject();
    song.track = object.value(QStringLiteral("track")).toString();
    song.file = object.value(QStringLiteral("file")).toString();
    song.sha256 = object.value(QStringLiteral("sha256")).toString();
    if (!IsPlainTrackName(song.track))
        return unusable(Reason::PackTrackNameNotPlain,
                        QStringLiteral("track \"%1\" is not a plain file name").arg(song.track),
                        song.track);
    if (!IsPlainEntryName(song.file) || song.file == kManifestName)
        return unusable(
            Reason::PackSongNameNotPlain,
            QStringLiteral("song \"%1\" is not a plain name inside the pack").arg(song.file),
            song.file);
    if (!IsDigest(song.sha256))
        return unusable(Reason::PackNoDigest,
                        QStringLiteral("song \"%1\" has no SHA-256").arg(song.file), song.file);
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
    return {};
}

// The format and the title, from the manifest's root.
Result decodeHeading(const QJsonObject& root, PackManifest& manifest) {
    qint64 format = 0;
    if (!wholeNumber(root.value(QStringLiteral("format")), 1, 1 << 20, format))
        return unusable(Reason::PackNoFormat,
                        QStringLiteral("%1 names no format").arg(kManifestName));
    if (format > kVersion)
        return unusable(Reason::PackNewerFormat,
                        QStringLiteral("format %1, made by a newer Tessaroon").arg(format),
                        QString::number(format));
    const QJsonValue title = root.value(QStringLiteral("title"));
    if (title.isUndefined())
        return {};
    if (!title.isString() || title.toString().size() > kMaxTitleLength ||
        hasControlCharacter(title.toString()))
        return unusable(Reason::PackTitleNotALine,
                        QStringLiteral("the title is not a line of at most %1 characters")
                            .arg(kMaxTitleLength));
    manifest.title = title.toString();
    return {};
}
} // namespace

Result decode(const QByteArray& bytes, PackManifest& manifest) {
    manifest = {};
    if (bytes.size() > kMaxManifestBytes)
        return unusable(
            Reason::PackManifestTooLarge,
            QStringLiteral("%1 is larger than %2 bytes").arg(kManifestName).arg(kMaxManifestBytes));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return unusable(
            Reason::PackManifestNotJson,
            QStringLiteral("%1 is not JSON: %2").arg(kManifestName, error.errorString()));
    const QJsonObject root = document.object();
    if (Result heading = decodeHeading(root, manifest); !heading.ok())
        return heading;
    const QJsonValue songs = root.value(QStringLiteral("songs"));
    if (!songs.isArray())
        return unusable(Reason::PackNoSongs,
                        QStringLiteral("%1 lists no songs").arg(kManifestName));
    if (songs.toArray().size() > kMaxSongs)
        return unusable(Reason::PackTooManySongs,
                        QStringLiteral("more than %1 songs").arg(kMaxSongs));
    QSet<QString> tracks;
    QHash<QString, PackSong> files;
    qint64 total = 0;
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
        // One song for several tracks is one set of bytes.
        if (const auto same = files.constFind(song.file); same != files.cend()) {
            if (same->sha256 != song.sha256 || same->size != song.size)
                return unusable(
                    Reason::PackSongTwoContents,
                    QStringLiteral("song \"%1\" is named with two contents").arg(song.file),
                    song.file);
        } else {
            files.insert(song.file, song);
            total += song.size;
            if (total > kMaxPackBytes)
                return unusable(Reason::PackTooManyBytes,
                                QStringLiteral("more than %1 bytes of songs").arg(kMaxPackBytes));
        }
        manifest.songs << song;
    }
    return {};
}

} // namespace MusicPack
