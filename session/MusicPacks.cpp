// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/MusicPacks.h"

#include "core/BackgroundJob.h"
#include "core/FileDigest.h"
#include "core/Game.h"
#include "core/Loudness.h"
#include "core/LoudnessCache.h"
#include "core/store/GameRecord.h"
#include "platform/AudioFileInspector.h"
#include "platform/Sha256.h"
#include "platform/SongDecoder.h"
#include "platform/TemporaryFiles.h"
#include "platform/ZipArchive.h"
#include "session/GameSession.h"
#include "session/SongUnpacker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <vector>

// Saves a game's replacements and song pools as a zip with a manifest, and checks, plans and
// applies such packs. save gathers songs whose bytes match the record, builds the manifest from
// what went in and commits the archive last. open matches a manifest against the game's tracks and
// fills a PackPlan; apply carries that plan out, songs before pools, inside one transaction on the
// record. check reads a pack's songs against their digests and needs no game. Damaged songs are
// reported one by one, but open and check refuse a pack that lacks a song its manifest names.
int PackPlan::poolSongs() const {
    int songs = 0;
    // Songs are counted for each track, so one that is in the pools of two tracks counts as 2.
    for (const PoolStep& pool : pools)
        songs += int(pool.songs.size());
    return songs;
}

// The flag was set when the pack was opened, from recorded digests or file sizes alone. A track of
// the same size with other bytes is therefore not listed here; apply finds it by reading the
// track, unless evenIfDifferent is set.
QStringList PackPlan::madeForAnother() const {
    QStringList tracks;
    for (const Step& step : steps)
        if (step.madeForAnother)
            tracks << step.gameTrack;
    return tracks;
}

namespace MusicPacks {

namespace {
const QString kSongFolder = QStringLiteral("songs/");

// The bytes of the replacement a track holds or held, checked against what
// the record says was written: the store's kept copy, or the track itself
// while it still holds them. Empty, with why, when neither does.
QString replacementBytes(const GameSession& game, const KeptTrack& kept,
                         const std::function<bool()>& keepGoing, Result& why) {
    // The kept copy is tried first. A candidate that cannot be read or has another digest is
    // passed over, and only a cancelled read ends the search, as a stop would otherwise be
    // reported as a damaged file.
    for (const QString& candidate :
         {game.keptFilePath(kept.lastWrittenSha256), game.trackPath(kept.trackName)}) {
        QString sha256;
        const Result hashed = Sha256OfFile(candidate, sha256, keepGoing);
        if (hashed.cancelled()) {
            why = hashed;
            return {};
        }
        if (hashed.ok() && sha256 == kept.lastWrittenSha256)
            return candidate;
    }
    why = {Failure::KeptFileDamaged, {}, game.keptFilePath(kept.lastWrittenSha256)};
    return {};
}

// The digests of the game's own music that a replacement may equal: every
// kept original of the game, and the tracks that hold no replacement, read
// only where their size is one of the replacements' sizes. A music folder
// that cannot be listed through refuses the pack: a track left unlisted
// could be what a replacement equals.
Result gameOwnDigests(const GameSession& game, const QList<KeptTrack>& kept,
                      const QSet<qint64>& sizes, const std::function<bool()>& keepGoing,
                      QSet<QString>& own) {
    own.clear();
    QSet<QString> replaced;
    for (const KeptTrack& track : kept) {
        replaced.insert(track.trackName);
        // Originals are known by the digests on record, so none of their files is read here.
        for (const TrackContent& original : track.originals)
            if (!original.sha256.isEmpty())
                own.insert(original.sha256);
    }
    const FileListing listing = game.trackNames(ListingOrder::AsRead);
    if (!listing.result.ok())
        return listing.result;
    for (const QString& name : listing.names) {
        if (replaced.contains(name))
            continue;
        const QString path = game.trackPath(name);
        // Files with equal digests have equal sizes, so a size that no replacement has rules a
        // track out unread. With replacements of 3000 and 4500 bytes, a track of 4000 is passed
        // over and one of 4500 is hashed.
        if (!sizes.contains(QFileInfo(path).size()))
            continue;
        QString sha256;
        if (Sha256OfFile(path, sha256, keepGoing).ok())
            own.insert(sha256);
    }
    return {};
}

// What the store keeps of the game's tracks, by the track's name.
Result keptTracksByName(const GameSession& game, QHash<QString, KeptTrack>& byName) {
    QList<KeptTrack> kept;
    if (Result read = game.keptTracks(kept); !read.ok())
        return read;
    for (const KeptTrack& track : kept)
        byName.insert(track.trackName, track);
    return {};
}

// The game's own version of a track: the store's newest kept original of a
// replaced one (a link to the game's own file says nothing of its bytes),
// else the track itself.
std::optional<TrackContent> keptOwn(const KeptTrack& kept) {
    // The list is tested first, so newest() is asked only of an entry that has originals. The
    // default entry that a hash lookup gives for a track without a record ends here as well.
    if (kept.originals.isEmpty() || kept.newest().isLink())
        return std::nullopt;
    return kept.newest();
}

// Whether the game's own version of the song's track is seen, without
// reading the track, not to be the one the pack was made for.
bool seenMadeForAnother(const GameSession& game, const PackSong& song, const KeptTrack& kept) {
    // A pack that names no original leaves nothing to compare, and the track then counts as a
    // match.
    if (song.originalSha256.isEmpty())
        return false;
    // A recorded digest settles it. Without one only sizes are compared: 4000 bytes in the
    // manifest against a track of 4100 means another version, while equal sizes prove nothing and
    // are left for madeForAnother to read through.
    if (const std::optional<TrackContent> own = keptOwn(kept))
        return own->sha256 != song.originalSha256;
    return QFileInfo(game.trackPath(kept.trackName.isEmpty() ? song.track : kept.trackName))
               .size() != song.originalSize;
}
} // namespace

namespace {
// A line, as the manifest's check wants it.
QString line(QString text, qsizetype most) {
    // Each control character becomes one space, so A, a line feed and B become "A B". The cut
    // below counts UTF-16 units, and a shorter text stays whole.
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    return text.left(most);
}

// The manifest's entry of a replaced track's song, whose bytes are at
// `source`: credited by its tags, and naming the game's own track as last
// kept, with its length and, where it was measured, its loudness.
PackSong packSongOf(const GameSession& game, const KeptTrack& track, const QString& source,
                    const LoudnessCache* loudness) {
    PackSong song;
    song.track = track.trackName;
    song.file = kSongFolder + track.trackName;
    song.sha256 = track.lastWrittenSha256;
    song.size = QFileInfo(source).size();
    song.edit = track.writtenEdit;
    const AudioFileFacts facts = game.songFacts(source);
    song.title = line(facts.title, MusicPack::kMaxCreditLength);
    song.artist = line(facts.artist, MusicPack::kMaxCreditLength);
    // Leaving here keeps originalSha256 empty, which seenMadeForAnother and madeForAnother take to
    // mean that the pack does not say which version it was made for. IsDigest keeps a malformed
    // digest from being written as if it were one.
    if (track.originals.isEmpty() || track.newest().isLink() || !IsDigest(track.newest().sha256))
        return song;
    song.originalSha256 = track.newest().sha256;
    song.originalSize = track.newest().size;
    SongFormat original;
    // A probe that fails leaves the length at its default and does not keep the song out of the
    // pack. The clamp holds the value between 0 and the longest the manifest may give.
    if (SongDecoder::probe(game.keptFilePath(song.originalSha256), original).ok())
        song.originalLengthMs =
            std::clamp<qint64>(original.durationMs, 0, MusicPack::kMaxTrackLengthMs);
    // The level is looked up by digest and not measured, so a missing cache or an original it does
    // not know leaves the loudness out, as does a silent one.
    const std::optional<Loudness> level =
        loudness ? loudness->findByDigest(song.originalSha256) : std::nullopt;
    if (level && !level->silent())
        song.originalLufs = level->lufs;
    return song;
}

// The cover picture the maker gave, checked as a pack's cover is; nothing
// read for none.
Result readCoverFile(const QString& path, QByteArray& bytes, PictureSize& size) {
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {Failure::CoverUnusable, file.errorString(), path};
    // One byte more than the limit is asked for, so a file that is too long shows itself to
    // checkCover by its size without being read whole.
    bytes = file.read(MusicPack::kMaxCoverBytes + 1);
    return checkCover(bytes, path, &size);
}

// A pool song's name as a plain part of an entry's name in the pack.
QString plainPart(const QString& name) {
    // Cut to 200 UTF-16 units, then made plain: "a/b:c.mp3" becomes "a_b_c.mp3". Names that a path
    // reads as a folder, such as "..", and empty ones become "song".
    QString plain = name.left(200);
    for (QChar& c : plain)
        if (c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control)
            c = u'_';
    return plain == u"." || plain == u".." || plain.isEmpty() ? QStringLiteral("song") : plain;
}

// Every pool's songs, from the store's kept bytes (checked against their
// digests), each once in the pack, in a folder named by its digest.
Result addPools(const GameSession& game, const QList<KeptTrack>& kept,
                const std::function<bool()>& keepGoing, ZipWriter& zip, PackManifest& manifest,
                PackSaved& saved) {
    // The entry names already written. When two tracks have the same song under the same name, the
    // zip holds it once and the manifest still gets an entry for each track.
    QSet<QString> added;
    for (const KeptTrack& track : kept) {
        for (const PoolSong& song : track.pool.songs) {
            const QString source = game.keptFilePath(song.sha256);
            if (Result whole = CheckKeptFile(source, {song.sha256, song.size, {}}, keepGoing);
                !whole.ok()) {
                // Only a stop ends the save. A kept file that fails its check is noted with its
                // track, and the other songs go on.
                if (whole.cancelled())
                    return whole;
                saved.left.push_back({track.trackName, whole});
                continue;
            }
            PackSong entry;
            entry.track = track.trackName;
            // The start of the digest is the folder, which keeps apart two different songs that
            // are both called "theme.mp3".
            entry.file =
                QStringLiteral("pools/%1/%2").arg(song.sha256.left(16), plainPart(song.name));
            entry.sha256 = song.sha256;
            entry.size = song.size;
            entry.matchLoudness = song.matchLoudness;
            entry.fitFormat = song.fitFormat;
            entry.edit = song.edit;
            if (!added.contains(entry.file)) {
                if (Result put = zip.addFile(entry.file, source); !put.ok())
                    return put;
                added.insert(entry.file);
            }
            manifest.pools << entry;
        }
    }
    return {};
}
} // namespace

Result save(GameSession& game, const QString& path, const PackHeading& heading, JobProgress& job,
            PackSaved& saved, const LoudnessCache* loudness) {
    saved = {};
    QList<KeptTrack> kept;
    if (Result read = game.keptTracks(kept); !read.ok())
        return read;
    QList<KeptTrack> replaced;
    QSet<qint64> sizes;
    for (const KeptTrack& track : kept) {
        if (!track.hasReplacement())
            continue;
        replaced << track;
        // The sizes of both places that replacementBytes may take the song from. gameOwnDigests
        // uses them to choose which of the game's tracks to read.
        sizes.insert(QFileInfo(game.keptFilePath(track.lastWrittenSha256)).size());
        sizes.insert(QFileInfo(game.trackPath(track.trackName)).size());
    }
    const bool anyPool = std::any_of(kept.cbegin(), kept.cend(),
                                     [](const KeptTrack& track) { return !track.pool.isEmpty(); });
    // A pool is enough to make a pack, even when no track has a replacement.
    if (replaced.isEmpty() && !anyPool)
        return Result(Failure::NothingToPack);

    const auto keepGoing = job.keepGoing();
    // One part for each replacement and one for writing the archive out. With 3 replacements there
    // are 4 parts: the songs take 0 to 2 and the commit takes 3. The search through the game's own
    // music falls into part 0.
    const int parts = int(replaced.size()) + 1;
    job.beginPart(0, parts);
    QSet<QString> own;
    if (Result looked = gameOwnDigests(game, kept, sizes, keepGoing, own); !looked.ok())
        return looked;
    QByteArray cover;
    PictureSize coverSize;
    // Read before the archive is created, so an unusable cover ends the save before anything is
    // begun at `path`.
    if (Result read = readCoverFile(heading.cover, cover, coverSize); !read.ok())
        return read;
    PackManifest manifest;
    manifest.title = line(heading.title, MusicPack::kMaxTitleLength);
    manifest.author = line(heading.author, MusicPack::kMaxCreditLength);
    manifest.version = line(heading.version, MusicPack::kMaxCreditLength);
    ZipWriter zip;
    if (Result created = zip.create(path); !created.ok())
        return created;
    const CopyProgressRoutine bar = job.copyRoutine();
    for (int i = 0; i < replaced.size(); ++i) {
        const KeptTrack& track = replaced[i];
        job.beginPart(i, parts);
        // Reports 0 of 1 done. What counts is the answer, which lets a stop take effect before the
        // next song is read.
        if (bar(1, 0) != Progress::Continue)
            return Result(Failure::Cancelled);
        // A track replaced with another track of the same game is such a case: its digest is among
        // the game's own, so it is left out and listed with the reason.
        if (own.contains(track.lastWrittenSha256)) {
            saved.left.push_back({track.trackName, Result(Failure::GameOwnMusic)});
            continue;
        }
        Result why;
        const QString source = replacementBytes(game, track, keepGoing, why);
        // An empty source can mean two things, so a stop is told apart first. It ends the save,
        // while bytes found nowhere only leave this track out.
        if (why.cancelled())
            return why;
        if (source.isEmpty()) {
            saved.left.push_back({track.trackName, why});
            continue;
        }
        const PackSong song = packSongOf(game, track, source, loudness);
        if (Result added = zip.addFile(song.file, source); !added.ok())
            return added;
        // Listed only after its bytes went into the zip, so the manifest does not name a song that
        // was left out.
        manifest.songs << song;
    }
    if (Result pooled = addPools(game, kept, keepGoing, zip, manifest, saved); !pooled.ok())
        return pooled;
    // There was something to pack, but all of it was left out. The result carries the tracks with
    // their reasons, so the caller can say more than that nothing was there.
    if (manifest.songs.isEmpty() && manifest.pools.isEmpty()) {
        Result nothing(Failure::NothingToPack);
        nothing.tracks = saved.left;
        return nothing;
    }
    if (!cover.isEmpty()) {
        // The entry's name follows the format found in the picture itself, not the extension of
        // the maker's file.
        manifest.cover = coverSize.format == QStringLiteral("PNG") ? QStringLiteral("cover.png")
                                                                   : QStringLiteral("cover.jpg");
        manifest.coverSize = cover.size();
        if (Result added = zip.addBytes(manifest.cover, cover); !added.ok())
            return added;
    }
    // Added after the songs, the pools and the cover, because it must describe what went in.
    if (Result added = zip.addBytes(MusicPack::kManifestName, MusicPack::encode(manifest));
        !added.ok())
        return added;
    job.beginPart(parts - 1, parts);
    // The fraction that commit reports becomes thousandths for the bar: 0.25 is shown as 250 of
    // 1000. The bar's answer goes back to commit, so a stop can still end the writing.
    const Result written = zip.commit(
        [&bar](double done) { return bar(1000, std::int64_t(done * 1000)) == Progress::Continue; });
    // The counts are filled in only for a pack that was written; after a failed commit they keep
    // their defaults.
    if (written.ok()) {
        saved.songs = int(manifest.songs.size());
        saved.poolSongs = int(manifest.pools.size());
    }
    return written;
}

namespace {
Result unusablePack(const QString& path, Reason reason, const QString& detail,
                    const QString& subject = {}) {
    Result result(Failure::PackUnusable, detail, path);
    result.reason = reason;
    result.subject = subject;
    return result;
}

// Opens the pack and reads its manifest, checked before anything else in
// the pack is looked at.
Result readManifest(ZipReader& zip, const QString& path, PackManifest& manifest) {
    if (Result opened = zip.open(path); !opened.ok())
        return opened;
    // The number of entries is bounded before the manifest is searched for.
    if (zip.entryCount() > MusicPack::kMaxEntries)
        return unusablePack(path, Reason::PackTooManyFiles,
                            QStringLiteral("more than %1 files").arg(MusicPack::kMaxEntries));
    const std::optional<ZipReader::Entry> entry = zip.find(MusicPack::kManifestName);
    if (!entry)
        return unusablePack(path, Reason::PackNoManifest,
                            QStringLiteral("no %1").arg(MusicPack::kManifestName));
    QByteArray bytes;
    // The manifest is gathered in memory, so the read is given a limit. The block callback takes
    // every block and does not ask to stop.
    const Result read = zip.read(
        *entry, MusicPack::kMaxManifestBytes,
        [&bytes](QByteArrayView block) {
            bytes.append(block);
            return true;
        },
        [] { return Result(); });
    if (!read.ok())
        return unusablePack(path, Reason::PackManifestUnreadable,
                            MusicPack::kManifestName + QStringLiteral(": ") + read.detail);
    // decode does not know the pack's path. Its reason, detail and subject are carried over into a
    // result that names the pack.
    if (Result decoded = MusicPack::decode(bytes, manifest); !decoded.ok())
        return unusablePack(path, decoded.reason, decoded.detail, decoded.subject);
    return {};
}

// The cover's bytes, read no further than a cover may be long.
Result readCover(ZipReader& zip, const PackManifest& manifest, QByteArray& bytes) {
    const std::optional<ZipReader::Entry> entry = zip.find(manifest.cover);
    // An entry whose size is not the one the manifest gives is refused before any of it is read.
    if (!entry || !entry->readable || entry->size != manifest.coverSize)
        return {Failure::CoverUnusable, QStringLiteral("no such entry"), {}};
    return zip.read(
        *entry, MusicPack::kMaxCoverBytes,
        [&bytes](QByteArrayView block) {
            bytes.append(block);
            return true;
        },
        [] { return Result(); });
}

Result songMissing(const QString& path, const PackSong& song) {
    return unusablePack(path, Reason::PackSongMissing,
                        QStringLiteral("%1 names \"%2\", which the pack does not hold")
                            .arg(MusicPack::kManifestName, song.file),
                        song.file);
}
} // namespace

Result checkCover(QByteArrayView bytes, const QString& path, PictureSize* size) {
    const std::optional<PictureSize> picture = ReadPictureSize(bytes);
    // `picture` is tested before its width and height are used. When the header could be read, the
    // detail gives its dimensions, such as "5000 x 5000", also where it was the number of bytes
    // that was too large.
    if (bytes.size() > MusicPack::kMaxCoverBytes || !picture ||
        picture->width > MusicPack::kMaxCoverSide || picture->height > MusicPack::kMaxCoverSide)
        return {Failure::CoverUnusable,
                picture ? QStringLiteral("%1 x %2").arg(picture->width).arg(picture->height)
                        : QStringLiteral("no PNG or JPEG header"),
                path};
    if (size)
        *size = *picture;
    return {};
}

// Success means that the pack could be looked through, not that its songs are whole: damaged songs
// and a bad cover are gathered in `damaged`. It fails for a zip or manifest that cannot be used, a
// song the zip does not hold, or a stop.
Result check(const QString& path, PackManifest& manifest, JobProgress& job,
             std::vector<TrackResult>& damaged, std::optional<PictureSize>& cover) {
    manifest = {};
    damaged.clear();
    cover.reset();
    ZipReader zip;
    if (Result read = readManifest(zip, path, manifest); !read.ok())
        return read;
    if (!manifest.cover.isEmpty()) {
        QByteArray bytes;
        PictureSize size;
        Result read = readCover(zip, manifest, bytes);
        if (read.ok())
            read = checkCover(bytes, {}, &size);
        if (read.ok())
            cover = size;
        else
            damaged.push_back({manifest.cover, read});
    }
    const QList<PackSong> every = manifest.songs + manifest.pools;
    qint64 total = 0;
    for (const PackSong& song : every)
        total += song.size;
    qint64 before = 0;
    const CopyProgressRoutine bar = job.copyRoutine();
    for (const PackSong& song : every) {
        const std::optional<ZipReader::Entry> held = zip.find(song.file);
        if (!held)
            return songMissing(path, song);
        Sha256 digest;
        qint64 read = 0;
        // An entry of the wrong size is damaged without being read. Any other is hashed block by
        // block, so no song is held whole in memory here, and a false from the callback ends the
        // read when the user stops.
        Result checked = held->readable && held->size == song.size
                             ? zip.read(
                                   *held, song.size,
                                   [&](QByteArrayView block) {
                                       digest.add(block);
                                       read += block.size();
                                       return bar(total, before + read) == Progress::Continue;
                                   },
                                   [] { return Result(Failure::Cancelled); })
                             : Result(Failure::PackSongDamaged, QStringLiteral("size"), path);
        // Tested before the digest, as the digest of a song read halfway would make a stop look
        // like damage.
        if (checked.cancelled())
            return checked;
        if (checked.ok() && digest.hex() != song.sha256)
            checked = Result(Failure::PackSongDamaged, QStringLiteral("digest"), path);
        if (!checked.ok())
            damaged.push_back({song.track, checked});
        // The size counts even for a song that was not read, so the bar stays in step with the
        // total. With songs of 300 and 500 bytes, the second starts at 300 of 800.
        before += song.size;
    }
    return {};
}

// Works out what apply will do and changes nothing in the game. A failure can leave `plan` partly
// filled, so it is to be used only after success.
Result open(const GameSession& game, const QString& path, PackPlan& plan) {
    plan = {};
    plan.path = path;
    ZipReader zip;
    if (Result read = readManifest(zip, path, plan.manifest); !read.ok())
        return read;
    // A cover that is not one is left out, and said to be: the songs are
    // checked on their own.
    if (!plan.manifest.cover.isEmpty()) {
        const bool usable =
            readCover(zip, plan.manifest, plan.cover).ok() && checkCover(plan.cover, path).ok();
        if (!usable)
            plan.cover.clear();
        plan.coverRefused = !usable;
    }

    const FileListing listing = game.trackNames(ListingOrder::AsRead);
    if (!listing.result.ok())
        return listing.result;
    const Game::TrackNames names(listing.names);
    QHash<QString, KeptTrack> keptByName;
    if (Result read = keptTracksByName(game, keptByName); !read.ok())
        return read;
    for (const PackSong& song : plan.manifest.songs) {
        const std::optional<ZipReader::Entry> held = zip.find(song.file);
        if (!held)
            return songMissing(path, song);
        QStringList alike;
        const std::optional<QString> found = names.find(song.track, &alike);
        // A name that fits several tracks differing only in letter case is treated like one that
        // fits none, since picking one could replace the wrong track.
        if (!found || alike.size() > 1) {
            plan.notInGame << song.track;
            continue;
        }
        // Damage is judged here from the zip's entry alone, without unpacking. For a track that
        // has no record, value() gives a default entry, and seenMadeForAnother then goes by the
        // file's size.
        plan.steps.append({song, *found, !held->readable || held->size != song.size,
                           seenMadeForAnother(game, song, keptByName.value(*found))});
    }
    for (const PackSong& song : plan.manifest.pools) {
        if (!zip.find(song.file))
            return songMissing(path, song);
        QStringList alike;
        const std::optional<QString> found = names.find(song.track, &alike);
        if (!found || alike.size() > 1) {
            // A track can have several pool songs, and a replacement too, so its name may be in
            // the list already.
            if (!plan.notInGame.contains(song.track))
                plan.notInGame << song.track;
            continue;
        }
        // The manifest has one entry per song, and the plan one step per track, in the order the
        // tracks first appear. Entries for A, B and A give two steps: A with two songs and B with
        // one.
        auto pool =
            std::find_if(plan.pools.begin(), plan.pools.end(),
                         [&found](const PackPlan::PoolStep& p) { return p.gameTrack == *found; });
        // The iterator is replaced by the one insert returns, since growing the list can
        // invalidate the old one.
        if (pool == plan.pools.end())
            pool = plan.pools.insert(plan.pools.end(), {*found, {}});
        pool->songs << song;
    }
    return {};
}

namespace {
// A song whose entry is not the size its manifest says is damaged before it
// is read; any other is checked against its digest as it is unpacked, before
// its track is written.
QHash<QString, Result> damagedBySize(const PackPlan& plan) {
    // Keyed by the song's entry name in the zip. apply looks its steps up by it, and the unpacker
    // is handed the same table.
    QHash<QString, Result> damaged;
    for (const PackPlan::Step& step : plan.steps)
        if (step.damaged)
            damaged.insert(step.song.file,
                           Result(Failure::PackSongDamaged, QStringLiteral("size"), plan.path));
    return damaged;
}

// Only the songs unpacked ahead of the track being written are there at once.
Result checkRoomFor(const PackPlan& plan, const QString& folder) {
    // The largest song stands for each of those held at once. With songs of 4 MB and 9 MB, the
    // room asked for is kAhead + 1 times 9 MB.
    qint64 largest = 0;
    for (const PackPlan::Step& step : plan.steps)
        largest = std::max(largest, step.song.size);
    const QStorageInfo space(folder);
    // When the free space cannot be told, the storage being invalid or the count negative, the
    // pack is not refused for it.
    if (space.isValid() && space.bytesAvailable() >= 0 &&
        space.bytesAvailable() < (SongUnpacker::kAhead + 1) * largest)
        return {Failure::DiskFull, {}, folder};
    return {};
}

// Whether the game's own version of the step's track, read through, is not
// the one the pack was made for; false for a pack that does not say.
Result madeForAnother(const GameSession& game, const PackPlan::Step& step, const KeptTrack& kept,
                      const std::function<bool()>& keepGoing, bool& another) {
    another = false;
    if (step.song.originalSha256.isEmpty())
        return {};
    // Opening the pack already saw a difference, so nothing has to be read again.
    if (step.madeForAnother) {
        another = true;
        return {};
    }
    // The store's digest of the kept original answers without hashing, and the track itself may
    // hold a replacement by now.
    if (const std::optional<TrackContent> own = keptOwn(kept)) {
        another = own->sha256 != step.song.originalSha256;
        return {};
    }
    QString sha256;
    // With no usable original on record, the track is hashed. This finds a version of the same
    // size with other bytes, which the look at opening could not tell.
    const Result hashed = Sha256OfFile(game.trackPath(step.gameTrack), sha256, keepGoing);
    if (hashed.cancelled())
        return hashed;
    // A track that cannot be read is for its replacement to refuse.
    another = hashed.ok() && sha256 != step.song.originalSha256;
    return {};
}

// One step of a pack: its song unpacked, and its track replaced with it,
// unless the track is another version than the pack was made for.
Result replaceStep(GameSession& game, const PackPlan& plan, int index, const KeptTrack& kept,
                   SongUnpacker& unpacker, JobProgress& job, LoudnessCache& loudness) {
    const PackPlan::Step& step = plan.steps[index];
    bool another = false;
    // With evenIfDifferent the comparison is not run at all, `another` stays false and the step
    // goes on.
    Result replaced = plan.evenIfDifferent
                          ? Result()
                          : madeForAnother(game, step, kept, job.keepGoing(), another);
    if (replaced.ok() && another)
        replaced = Result(Failure::MadeForAnother);
    QString song;
    // The song is asked for only once the track's version is accepted, so a refused step does not
    // wait for its song.
    if (replaced.ok())
        replaced = unpacker.take(index, song);
    if (replaced.ok()) {
        // The pack's own settings for the song go into the replacement, and the steps share one
        // loudness cache.
        ReplaceOptions options;
        options.matchLoudness = step.song.matchLoudness;
        options.loudness = &loudness;
        options.fitMismatched = step.song.fitFormat;
        options.madeWith = step.song.edit;
        replaced = game.replace(step.gameTrack, song, job, options);
    }
    // Reached on every path, also when the song was never taken. It comes after the replacement,
    // which reads the unpacked song, and checkRoomFor relies on few songs being unpacked at once.
    unpacker.release(index);
    return replaced;
}
} // namespace

namespace {
// A pool's songs unpacked into `folder`, each checked against its digest as
// it is written, then added to the track's pool as the pack says.
Result applyPool(GameSession& game, const PackPlan& plan, const PackPlan::PoolStep& pool,
                 ZipReader& zip, const QString& folder, JobProgress& job) {
    QList<GameSession::PoolFile> files;
    for (qsizetype i = 0; i < pool.songs.size(); ++i) {
        const PackSong& song = pool.songs[i];
        const std::optional<ZipReader::Entry> held = zip.find(song.file);
        // The index keeps apart songs of one pool that share a file name, as in "pool-0-theme.mp3"
        // and "pool-1-theme.mp3".
        const QString unpacked =
            folder + QStringLiteral("/pool-%1-%2").arg(i).arg(QFileInfo(song.file).fileName());
        QFile out(unpacked);
        if (!out.open(QIODevice::WriteOnly))
            return {Failure::TemporaryUnwritable, out.errorString(), folder};
        Sha256 digest;
        // The block callback returns false for a short write as well as for a stop. Cancelled is
        // given only for the stop, so a write that failed is not reported as the user's choice.
        const auto stopped = [&job] {
            return job.stopRequested() ? Result(Failure::Cancelled) : Result();
        };
        Result read = held && held->readable && held->size == song.size
                          ? zip.read(
                                *held, song.size,
                                [&](QByteArrayView block) {
                                    digest.add(block);
                                    return out.write(block.data(), block.size()) == block.size() &&
                                           !job.stopRequested();
                                },
                                stopped)
                          : Result(Failure::PackSongDamaged, QStringLiteral("size"), plan.path);
        // Closed before its error is read, as bytes still in the buffer are written only then and
        // that can fail too.
        out.close();
        if (read.ok() && out.error() != QFileDevice::NoError)
            read = {Failure::TemporaryUnwritable, out.errorString(), folder};
        // Compared before the file joins the list, so addToPool is not called with a song that
        // differs from its manifest. One bad song leaves out the whole pool of this track.
        if (read.ok() && digest.hex() != song.sha256)
            read = {Failure::PackSongDamaged, QStringLiteral("SHA-256"), plan.path};
        if (!read.ok())
            return read;
        files.append({unpacked,
                      {.sha256 = {},
                       .name = QFileInfo(song.file).fileName(),
                       .edit = song.edit,
                       .matchLoudness = song.matchLoudness,
                       .fitFormat = song.fitFormat}});
    }
    const Result added = game.addToPool(pool.gameTrack, files, job);
    // Removed whether or not adding them worked, so they take no room from the pools that follow.
    // Files left by the earlier returns go with apply's temporary folder.
    for (const GameSession::PoolFile& file : files)
        QFile::remove(file.path);
    return added;
}
} // namespace

namespace {
// The plan's pools, after its songs, one track after another.
Result applyPools(GameSession& game, const PackPlan& plan, const QString& folder, JobProgress& job,
                  const std::function<bool()>& stopAfterTrack, PackApplied& applied) {
    if (plan.pools.isEmpty())
        return {};
    // A plan keeps the pack's path and not an open archive, so the pack is opened again here.
    ZipReader zip;
    if (Result opened = zip.open(plan.path); !opened.ok())
        return opened;
    const int parts = int(plan.steps.size() + plan.pools.size());
    for (int i = 0; i < plan.pools.size(); ++i) {
        const PackPlan::PoolStep& pool = plan.pools[i];
        // Once true this stays true, as the old value is tested first, and stopAfterTrack is then
        // not asked again. The remaining pools are listed as cancelled, so each pool's track is
        // accounted for.
        applied.stopped =
            applied.stopped || job.stopRequested() || (stopAfterTrack && stopAfterTrack());
        if (applied.stopped) {
            applied.skipped.push_back({pool.gameTrack, Result(Failure::Cancelled)});
            continue;
        }
        // The numbering goes on after the songs: with 5 steps and 2 pools, the pools are parts 5
        // and 6 of 7.
        job.beginPart(int(plan.steps.size()) + i, parts);
        const Result added = applyPool(game, plan, pool, zip, folder, job);
        if (added.ok()) {
            applied.pooled << pool.gameTrack;
        } else {
            applied.skipped.push_back({pool.gameTrack, added});
            // Another failure costs only this pool and the loop goes on; a cancelled one stops
            // those after it.
            applied.stopped = added.cancelled();
        }
    }
    return {};
}
} // namespace

Result apply(GameSession& game, const PackPlan& plan, JobProgress& job, LoudnessCache* loudness,
             const std::function<bool()>& stopAfterTrack, PackApplied& applied) {
    applied = {};
    for (const QString& track : plan.notInGame)
        applied.skipped.push_back({track, Result(Failure::NotInGame)});
    if (plan.steps.isEmpty() && plan.pools.isEmpty())
        return {};
    const QHash<QString, Result> damaged = damagedBySize(plan);
    const int parts = int(plan.steps.size() + plan.pools.size());
    // Made outside the transaction, so it outlives the unpacker that writes into it. Its
    // destructor removes the folder with whatever is left inside.
    QTemporaryDir folder(TemporaryFiles::folderTemplate(QStringLiteral("pack")));
    if (!folder.isValid())
        return {Failure::TemporaryUnwritable, folder.errorString(), QDir::tempPath()};
    if (Result room = checkRoomFor(plan, folder.path()); !room.ok())
        return room;
    // Read once before any track is touched, so the steps compare against the record as it was
    // before this pack.
    QHash<QString, KeptTrack> keptByName;
    if (Result read = keptTracksByName(game, keptByName); !read.ok())
        return read;

    // The record is written once for the whole pack, not once per song: with
    // a thousand songs, writing it whole each time cost most of the pack.
    return game.asOneTransaction([&]() -> Result {
        SongUnpacker unpacker(plan, folder.path(), damaged, job.keepGoing());
        // Used when the caller gives no cache, so replaceStep has one in either case.
        LoudnessCache ownLoudness;
        for (int i = 0; i < plan.steps.size(); ++i) {
            const PackPlan::Step& step = plan.steps[i];
            // Tested before the stop, so a damaged song is reported as damaged even when the pack
            // was stopped before reaching it.
            if (const auto bad = damaged.constFind(step.song.file); bad != damaged.cend()) {
                applied.skipped.push_back({step.gameTrack, *bad});
                continue;
            }
            applied.stopped =
                applied.stopped || job.stopRequested() || (stopAfterTrack && stopAfterTrack());
            if (applied.stopped) {
                applied.skipped.push_back({step.gameTrack, Result(Failure::Cancelled)});
                continue;
            }
            job.beginPart(i, parts);
            const Result replaced = replaceStep(game, plan, i, keptByName.value(step.gameTrack),
                                                unpacker, job, loudness ? *loudness : ownLoudness);
            if (replaced.ok()) {
                applied.replaced << step.gameTrack;
            } else {
                applied.skipped.push_back({step.gameTrack, replaced});
                // Only a cancelled replacement ends the work; after any other failure the next
                // track is tried. The steps that remain are then listed as cancelled by the test
                // at the top of the loop.
                applied.stopped = replaced.cancelled();
            }
        }
        // Called after a stop too. With applied.stopped already set it adds no songs and lists the
        // pools as skipped.
        return applyPools(game, plan, folder.path(), job, stopAfterTrack, applied);
    });
}

} // namespace MusicPacks
