// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/TrackOperations.h"

#include "core/BackgroundJob.h"
#include "core/FileDigest.h"
#include "core/Loudness.h"
#include "core/Mp3GainChange.h"
#include "core/SongFitting.h"
#include "core/store/OriginalsStore.h"
#include "platform/AudioFileInspector.h"
#include "platform/FileCopyService.h"
#include "platform/TemporaryFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <utility>

namespace {

Result cancelled() {
    return {Failure::Cancelled, {}, {}};
}

// Work on several tracks: done, or Several with the tracks that failed.
Result several(std::vector<TrackResult> failures) {
    if (failures.empty())
        return {};
    Result result(Failure::Several);
    result.tracks = std::move(failures);
    return result;
}

// Failures of the track's place that are plain before anything is read.
Result checkTrackPlace(const GameTrack& track) {
    if (!QFileInfo(track.musicFolder).isDir())
        return {Failure::TargetFolderMissing, {}, track.musicFolder};
    const QFileInfo target(track.path());
    if (target.isDir() && !target.isSymLink())
        return {Failure::TargetIsFolder, {}, track.path()};
    return {};
}
} // namespace

TrackOperations::TrackOperations(FileCopyService& copier, AudioFileInspector& inspector,
                                 OriginalsStore& originals)
    : m_copier(copier), m_inspector(inspector), m_originals(originals) {}

Result TrackOperations::gameLevelSource(const GameTrack& track, QString& path) const {
    path = track.path();
    std::optional<KeptTrack> kept;
    if (Result read = m_originals.keptTrack(track.gameFolder, track.name, kept); !read.ok())
        return read;
    path = gameLevelSource(track, kept);
    return {};
}

QString TrackOperations::gameLevelSource(const GameTrack& track,
                                         const std::optional<KeptTrack>& kept) const {
    if (kept && !kept->newest().isLink() &&
        ReconcileTrack(*kept, track.path()).holds == TrackHolds::Written)
        return m_originals.keptFilePath(kept->newest().sha256);
    return track.path();
}

Result TrackOperations::trackTarget(const GameTrack& track, Mp3Target& target) const {
    QString reference;
    if (Result found = gameLevelSource(track, reference); !found.ok())
        return found;
    Mp3Format format;
    if (Result read = ReadMp3Format(reference, format); !read.ok())
        return read;
    target = TargetOf(format);
    return {};
}

Result TrackOperations::measurePair(const GameTrack& track, const QString& source, JobProgress& job,
                                    LoudnessCache& loudness, Loudness& target, Loudness& song,
                                    const MeasureProgress& progress) {
    QString reference;
    if (Result found = gameLevelSource(track, reference); !found.ok())
        return found;
    // Both files' sizes from the start, so the sum never shrinks; a file
    // known to the cache is never read and counts as done.
    const qint64 songSize = std::max<qint64>(QFileInfo(source).size(), 0);
    const qint64 referenceSize = std::max<qint64>(QFileInfo(reference).size(), 0);
    std::atomic<qint64> songDone = loudness.find(source) ? songSize : 0;
    std::atomic<qint64> referenceDone = loudness.find(reference) ? referenceSize : 0;
    const auto tell = [&] {
        if (progress)
            progress(songDone + referenceDone, songSize + referenceSize);
    };
    const auto following = [&](std::atomic<qint64>& done, qint64 size) {
        return [&done, size, &tell](qint64 read, qint64 total) {
            done = total > 0 ? size * std::clamp<qint64>(read, 0, total) / total : 0;
            tell();
        };
    };
    // The game's track and the song at the same time, on two cores.
    std::future<Result> songMeasured = std::async(std::launch::async, [&] {
        return loudness.measure(source, song, job.keepGoing(), following(songDone, songSize));
    });
    Result targetMeasured = loudness.measure(reference, target, job.keepGoing(),
                                             following(referenceDone, referenceSize));
    Result songResult = songMeasured.get();
    if (!targetMeasured.ok()) {
        if (targetMeasured.failure == Failure::NotMp3)
            targetMeasured.failure = Failure::TrackUnreadable;
        return targetMeasured;
    }
    if (!songResult.ok()) {
        if (songResult.failure == Failure::TrackUnreadable)
            songResult.failure = Failure::SourceUnreadable;
        return songResult;
    }
    return {};
}

Result TrackOperations::replace(const GameTrack& track, const QString& source, JobProgress& job,
                                const ReplaceOptions& options, ReplaceReport* report) {
    ReplaceReport ignored;
    ReplaceReport& said = report ? *report : ignored;
    said = {};
    // A song that cannot be read is that, not "not an MP3".
    if (QFile readable(source); !QFileInfo(source).isFile() || !readable.open(QIODevice::ReadOnly))
        return {Failure::SourceUnreadable, {}, source};
    if (Game::sameFile(source, track.path()))
        return {Failure::SameFile, {}, source};
    // What the song is, against what the game's track asks for. MPEG audio
    // is written as it is unless asked otherwise, as it always was; anything
    // else is converted where this build reads other formats.
    const bool mpeg = m_inspector.inspect(source).isMpegAudio;
    bool convert = false;
    if (SongDecoder::available() && Mp3Encoder::available()) {
        const bool trackKnown = trackTarget(track, said.target).ok();
        SongFit fit;
        const Result checked = CheckSongFit(source, said.target, fit);
        if (!checked.ok() && !mpeg)
            return checked;
        said.song = fit.song;
        // A track whose format cannot be read gets MP3s as they are, and
        // other songs in the usual format of game music.
        const bool mismatched = checked.ok() && fit.isMp3 && trackKnown && !fit.matches;
        convert = !(mpeg || fit.isMp3) || (mismatched && options.fitMismatched);
        said.mismatched = mismatched && !convert;
    } else if (!mpeg) {
        // A file that is not music would break the game's music, or the game.
        return {Failure::NotMp3, {}, source};
    }
    if (Result misplaced = checkTrackPlace(track); !misplaced.ok())
        return misplaced;
    // A track the running game holds open is refused before its original is
    // kept, which would fail on it too, with less useful words.
    if (Result replaceable = m_copier.checkReplaceable(track.path()); !replaceable.ok())
        return replaceable;

    // One bar over the whole replacement, each step a stretch of it in
    // proportion to the time it usually takes, in units of the song's size:
    // measuring both loudnesses about five, converting nine, writing one.
    Loudness targetLevel;
    Loudness songLevel;
    const bool matching = options.matchLoudness && options.loudness;
    const std::int64_t songSize = std::max<std::int64_t>(QFileInfo(source).size(), 1);
    const std::int64_t measuring = matching ? 5 * songSize : 0;
    const std::int64_t converting = convert ? 9 * songSize : 0;
    const std::int64_t whole = measuring + converting + songSize;
    const CopyProgressRoutine bar = job.copyRoutine();
    const auto stretch = [&bar, whole](std::int64_t from, std::int64_t length) {
        return [&bar, whole, from, length](std::int64_t total, std::int64_t done) {
            return bar(
                whole,
                from + (total > 0 ? length * std::clamp<std::int64_t>(done, 0, total) / total : 0));
        };
    };
    if (bar(whole, 0) != Progress::Continue)
        return cancelled();
    if (matching) {
        const CopyProgressRoutine measured = stretch(0, measuring);
        if (Result level =
                measurePair(track, source, job, *options.loudness, targetLevel, songLevel,
                            [&](qint64 done, qint64 total) { (void)measured(total, done); });
            !level.ok())
            return level;
        if (!targetLevel.silent() && !songLevel.silent())
            said.wantedGainDb = targetLevel.lufs - songLevel.lufs;
    }
    const CopyProgressRoutine writing = stretch(measuring + converting, songSize);

    if (!convert) {
        BytePatches patches;
        if (matching) {
            const int steps = GainStepsToMatch(targetLevel, songLevel);
            said.gainDb = steps * 1.5;
            // Steps of 1.5 dB fall short by up to 0.75 dB without clipping.
            if (said.wantedGainDb - said.gainDb <= 0.75)
                said.wantedGainDb = said.gainDb;
            GainChange change;
            if (Result planned = PlanGainChange(source, steps, change, job.keepGoing());
                !planned.ok())
                return planned;
            patches = std::move(change.patches);
        }
        return writeSong(track, source, job, patches, writing, &said.replacementKept);
    }

    const CopyProgressRoutine convertingBar = stretch(measuring, converting);
    if (matching)
        said.gainDb = GainToMatch(targetLevel, songLevel);
    // A plain file of a new name, not a QTemporaryFile: that one keeps its
    // handle open until it is destroyed, and Windows removes no open file.
    QFile converted;
    for (int attempt = 0; attempt < 16 && !converted.isOpen(); ++attempt) {
        converted.setFileName(TemporaryFiles::newFileName(QStringLiteral(".mp3")));
        converted.open(QIODevice::ReadWrite | QIODevice::NewOnly);
    }
    if (!converted.isOpen())
        return {Failure::ConversionFailed,
                QDir::toNativeSeparators(QDir::tempPath()) + QStringLiteral(": ") +
                    converted.errorString(),
                QDir::tempPath()};
    const QString convertedPath = converted.fileName();
    const auto removeConverted = qScopeGuard([&] {
        converted.close();
        QFile::remove(convertedPath);
    });
    Result encoded = ConvertSong(source, said.target, std::pow(10.0, said.gainDb / 20.0), converted,
                                 [&](qint64 done, qint64 total) {
                                     return convertingBar(total, done) == Progress::Continue;
                                 });
    converted.close();
    if (encoded.ok() && converted.error() != QFileDevice::NoError)
        encoded = {Failure::WriteFailed, converted.errorString(), convertedPath};
    if (job.stopRequested())
        return cancelled();
    // The temporary file is no music folder of the game's: its failures are
    // the conversion's (a full disk stays one).
    if (encoded.failure == Failure::WriteFailed)
        encoded.failure = Failure::ConversionFailed;
    if (!encoded.ok())
        return encoded;
    said.converted = true;
    return writeSong(track, convertedPath, job, {}, writing, &said.replacementKept);
}

Result TrackOperations::writeSong(const GameTrack& track, const QString& source, JobProgress& job,
                                  const BytePatches& patches, const CopyProgressRoutine& routine,
                                  Result* replacementKept) {
    // The song's bytes go three ways at once, each on a thread of its own:
    // into the store and through SHA-256 (bringInSong), and into the new file
    // beside the track (the copier). Meanwhile this thread keeps the track's
    // original and notes the incoming digest under the store's lock, and the
    // new file takes the track's name only once that is done. The song is
    // read from the page cache by each, the written track is never read back
    // to keep it, and the disk writes both copies while the song is hashed.
    // The progress bar follows the copy into the track.
    const FileIdentity song0 = IdentityOf(source, true);
    if (!song0.valid)
        return {Failure::SourceUnreadable, {}, source};
    // Set once the replacement cannot go on (refused, or asked to stop): the
    // other threads stop at their next chunk.
    std::atomic<bool> refused = false;
    const auto goOn = [&] { return !refused && !job.stopRequested(); };

    IncomingSong song;
    std::promise<Result> readPromise;
    const std::shared_future<Result> read = readPromise.get_future().share();
    std::future<Result> stored = std::async(std::launch::async, [&] {
        const Result brought = m_originals.bringInSong(
            source, song0, patches, [&](qint64) { return goOn(); }, song);
        readPromise.set_value(brought);
        if (!brought.ok())
            return brought;
        if (!song.stored().ok())
            return song.stored();
        return goOn() ? m_originals.flushSong(song) : cancelled();
    });

    std::promise<Result> preparedPromise;
    const std::shared_future<Result> prepared = preparedPromise.get_future().share();
    std::future<Result> copied = std::async(std::launch::async, [&] {
        return m_copier.copyReplacing(
            source, track.path(),
            [&](std::int64_t total, std::int64_t done) {
                return refused ? Progress::Stop : routine(total, done);
            },
            patches, [&] { return prepared.get(); });
    });

    // The store notes the song's digest before the track holds it, so a
    // track left holding it by a stopped program is still known as ours.
    const OriginalsStore::IncomingDigest incoming = [&](QString& sha256) -> Result {
        const Result& got = read.get();
        if (!got.ok())
            return got;
        if (job.stopRequested())
            return cancelled();
        sha256 = song.digest().sha256;
        return {};
    };
    std::optional<KeptTrack> before;
    Result kept;
    {
        const OriginalsStore::TrackWork working(m_originals, track.gameFolder, track.name);
        kept = working.result();
        if (kept.ok())
            kept = m_originals.prepareReplacement(track.gameFolder, track.name, track.path(),
                                                  incoming, job.keepGoing(), before);
        if (!kept.ok() || job.stopRequested())
            refused = true;
        preparedPromise.set_value(job.stopRequested() ? cancelled() : kept);
        const Result written = copied.get();
        const Result songStored = stored.get();
        if (kept.ok()) {
            // A copy cut short, or refused, left the track as it was: the
            // record goes back. One that could not be kept is taken from the
            // written track instead, as before.
            const bool songKept = songStored.ok() && !song.path().isEmpty();
            const Result finished = m_originals.finishReplacement(
                track.gameFolder, track.name, track.path(), written.ok(), before, replacementKept,
                songKept ? &song : nullptr);
            // A failed copy is what the user is told of: the record still
            // names the song as pending, which settling sorts out.
            if (!written.ok())
                return written;
            // The track holds the song, but only the pending digest says so
            // until a settle finds it there: no success to report.
            if (!finished.ok())
                return Result::because(Failure::RecordNotUpdated, finished);
            return {};
        }
    }
    return kept;
}

Result TrackOperations::restore(const GameTrack& track, JobProgress& job, Restored& how,
                                bool overwrite) {
    return restoreOne(track, job, how, overwrite, false);
}

Result TrackOperations::restoreOne(const GameTrack& track, JobProgress& job, Restored& how,
                                   bool overwrite, bool onlyReplaced) {
    how = Restored::Written;
    const OriginalsStore::TrackWork working(m_originals, track.gameFolder, track.name);
    if (!working.result().ok())
        return working.result();
    GameRecord record;
    if (Result loaded = m_originals.read(track.gameFolder, record); !loaded.ok())
        return loaded;
    if (!record.tracks.contains(track.name))
        return {Failure::NothingKept, {}, track.path()};
    const KeptTrack kept = record.tracks.value(track.name);
    if (!kept.hasReplacement()) {
        how = onlyReplaced ? Restored::NothingKept : Restored::NotReplaced;
        return {};
    }
    if (Result misplaced = checkTrackPlace(track); !misplaced.ok())
        return misplaced;
    // The record is changed once the track is written: a store that cannot
    // be changed refuses before.
    if (Result lockable = m_originals.checkLock(); !lockable.ok())
        return lockable;

    const TrackContent original = kept.newest();
    // Read whatever the identity says: these bytes are about to be written over.
    const TrackReading now = ReadTrackAgainst(kept, track.path(), job.keepGoing());
    if (job.stopRequested())
        return cancelled();
    switch (now.holds) {
    case TrackHolds::Unreadable:
        return now.failure;
    case TrackHolds::KeptVersion:
        if (SameContent(now.state.content, original)) {
            // A file check put the game's own back already: nothing to write.
            how = Restored::AlreadyTheGames;
            if (Result finished = m_originals.finishRestore(track.gameFolder, track.name, original);
                !finished.ok())
                return Result::because(Failure::RecordNotUpdated, finished);
            return {};
        }
        break; // an older version of the game's: the newest goes back
    case TrackHolds::Unknown:
        // Nobody kept these bytes: an update's, or another program's. Written
        // over only when asked, and kept first.
        if (!overwrite)
            return {Failure::TrackChanged, {}, track.path()};
        if (Result keptNow = m_originals.keepBeforeRestore(track.gameFolder, track.name,
                                                           track.path(), job.keepGoing());
            !keptNow.ok())
            return keptNow;
        break;
    case TrackHolds::Written:
    case TrackHolds::Missing:
        break;
    }

    Result written;
    if (original.isLink()) {
        written = m_copier.linkReplacing(original.linkTarget, track.path());
    } else {
        const QString keptFile = m_originals.keptFilePath(original.sha256);
        if (Result checked = CheckKeptFile(keptFile, original, job.keepGoing()); !checked.ok())
            return checked;
        written = m_copier.copyReplacing(keptFile, track.path(), job.copyRoutine());
    }
    if (!written.ok())
        return written;
    // The kept bytes leave the store only once the track holds them.
    TrackState after;
    if (Result probed = ReadTrackState(track.path(), after);
        !probed.ok() || !after.exists || !SameContent(after.content, original))
        return {Failure::WriteFailed, QStringLiteral("the track does not hold the original"),
                track.path()};
    if (Result finished = m_originals.finishRestore(track.gameFolder, track.name, original);
        !finished.ok())
        return Result::because(Failure::RecordNotUpdated, finished);
    return {};
}

Result TrackOperations::restoreAll(const QString& gameFolder, const QString& musicFolder,
                                   JobProgress& job, Restored& how, bool overwrite) {
    GameRecord record;
    if (Result loaded = m_originals.read(gameFolder, record); !loaded.ok())
        return loaded;
    how = Restored::NothingKept;
    std::vector<TrackResult> failures;
    for (const KeptTrack& kept : record.tracks) {
        if (!kept.hasReplacement())
            continue;
        Restored one = Restored::Written;
        const Result restored = restoreOne(GameTrack{gameFolder, musicFolder, kept.trackName}, job,
                                           one, overwrite, true);
        if (restored.cancelled())
            return restored;
        // Another window or command line restored it meanwhile.
        if (restored.failure == Failure::NothingKept ||
            (restored.ok() && one == Restored::NothingKept))
            continue;
        how = Restored::Written;
        if (!restored.ok())
            failures.push_back({kept.trackName, restored});
    }
    return several(std::move(failures));
}

Result TrackOperations::reapplyAll(const QString& gameFolder, const QString& musicFolder,
                                   JobProgress& job, int& count) {
    count = 0;
    GameRecord record;
    if (Result loaded = m_originals.read(gameFolder, record); !loaded.ok())
        return loaded;
    std::vector<TrackResult> failures;
    for (const KeptTrack& kept : record.tracks) {
        const GameTrack track{gameFolder, musicFolder, kept.trackName};
        if (!kept.hasReplacement())
            continue; // restored: nothing of Tessaroon's belongs there
        const TrackReading now = ReconcileTrack(kept, track.path(), job.keepGoing());
        if (now.holds == TrackHolds::Unreadable) {
            // Neither checked nor written: said, as a restore says it.
            if (now.failure.cancelled())
                return now.failure;
            failures.push_back({kept.trackName, now.failure});
            continue;
        }
        if (!ReplacementOverwritten(kept.hasReplacement(), now.holds))
            continue;
        // The same safe copy and keeping of the original as any replacement,
        // from the replacement kept when it was first written.
        const QString keptFile = m_originals.keptFilePath(kept.lastWrittenSha256);
        const qint64 size = kept.written.valid ? kept.written.size : QFileInfo(keptFile).size();
        Result written =
            CheckKeptFile(keptFile, {kept.lastWrittenSha256, size, {}}, job.keepGoing());
        if (written.ok())
            written = replace(track, keptFile, job);
        if (written.cancelled())
            return written;
        if (written.ok())
            ++count;
        else
            failures.push_back({kept.trackName, written});
    }
    return several(std::move(failures));
}
