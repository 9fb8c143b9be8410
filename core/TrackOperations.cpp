// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/TrackOperations.h"

#include "core/BackgroundJob.h"
#include "core/FileDigest.h"
#include "core/Loudness.h"
#include "core/Mp3GainChange.h"
#include "core/ReplacementCommit.h"
#include "core/SongFitting.h"
#include "core/store/OriginalsStore.h"
#include "platform/AudioFileInspector.h"
#include "platform/FileCopyService.h"
#include "platform/TemporaryFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

Result TrackOperations::measurePair(const GameTrack& track, const QString& source,
                                    const SongEdit& edit, JobProgress& job, LoudnessCache& loudness,
                                    Loudness& target, Loudness& song,
                                    const MeasureProgress& progress) {
    QString reference;
    if (Result found = gameLevelSource(track, reference); !found.ok())
        return found;
    // Both files' sizes from the start, so the sum never shrinks; a file
    // known to the cache is never read and counts as done.
    const qint64 songSize = std::max<qint64>(QFileInfo(source).size(), 0);
    const qint64 referenceSize = std::max<qint64>(QFileInfo(reference).size(), 0);
    std::atomic<qint64> songDone = edit.isNone() && loudness.find(source) ? songSize : 0;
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
    // An edited song is measured as it will be written.
    std::future<Result> songMeasured = std::async(std::launch::async, [&] {
        if (!edit.isNone())
            return MeasureEditedLoudness(source, edit, song, job.keepGoing(),
                                         following(songDone, songSize));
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

SongForTrack TrackOperations::fitSong(const GameTrack& track, const QString& source) const {
    SongForTrack song;
    song.identity = IdentityOf(source, true);
    song.mpeg = m_inspector.inspect(source).isMpegAudio;
    song.convertible = SongDecoder::available() && Mp3Encoder::available();
    if (song.convertible) {
        song.trackKnown = trackTarget(track, song.target).ok();
        song.checked = CheckSongFit(source, song.target, song.fit);
    }
    return song;
}

namespace {

// One bar over the whole replacement, each step a stretch of it in
// proportion to the time it usually takes, in units of the song's size:
// measuring both loudnesses about five, converting nine, writing one.
class ReplacementBar {
public:
    ReplacementBar(JobProgress& job, std::int64_t songSize, bool measuring, bool converting)
        : m_bar(job.copyRoutine()), m_songSize(std::max<std::int64_t>(songSize, 1)),
          m_measuring(measuring ? 5 * m_songSize : 0),
          m_converting(converting ? 9 * m_songSize : 0),
          m_whole(m_measuring + m_converting + m_songSize) {}

    bool start() const { return m_bar(m_whole, 0) == Progress::Continue; }
    CopyProgressRoutine measuring() const { return stretch(0, m_measuring); }
    CopyProgressRoutine converting() const { return stretch(m_measuring, m_converting); }
    CopyProgressRoutine writing() const { return stretch(m_measuring + m_converting, m_songSize); }

private:
    CopyProgressRoutine stretch(std::int64_t from, std::int64_t length) const {
        return [bar = m_bar, whole = m_whole, from, length](std::int64_t total, std::int64_t done) {
            return bar(
                whole,
                from + (total > 0 ? length * std::clamp<std::int64_t>(done, 0, total) / total : 0));
        };
    }

    CopyProgressRoutine m_bar;
    std::int64_t m_songSize;
    std::int64_t m_measuring;
    std::int64_t m_converting;
    std::int64_t m_whole;
};

// A song encoded anew for the track, in a plain file of a new name, not a
// QTemporaryFile: that one keeps its handle open until it is destroyed, and
// Windows removes no open file. Removed once the replacement is done.
class ConvertedSong {
public:
    ConvertedSong() = default;
    ConvertedSong(const ConvertedSong&) = delete;
    ConvertedSong& operator=(const ConvertedSong&) = delete;
    ~ConvertedSong() {
        if (!m_file.fileName().isEmpty()) {
            m_file.close();
            QFile::remove(m_file.fileName());
        }
    }

    Result open() {
        for (int attempt = 0; attempt < 16 && !m_file.isOpen(); ++attempt) {
            m_file.setFileName(TemporaryFiles::newFileName(QStringLiteral(".mp3")));
            m_file.open(QIODevice::ReadWrite | QIODevice::NewOnly);
        }
        if (m_file.isOpen())
            return {};
        const QString error = m_file.errorString();
        m_file.setFileName({}); // nothing of ours to remove
        return {Failure::ConversionFailed,
                QDir::toNativeSeparators(QDir::tempPath()) + QStringLiteral(": ") + error,
                QDir::tempPath()};
    }
    QFile& file() { return m_file; }

private:
    QFile m_file;
};

// The gain patches that bring the song as near to the track's loudness as
// steps of 1.5 dB allow.
Result planGain(const QString& source, const Loudness& target, const Loudness& song,
                JobProgress& job, ReplaceReport& said, BytePatches& patches) {
    const int steps = GainStepsToMatch(target, song);
    said.gainDb = steps * 1.5;
    // Steps of 1.5 dB fall short by up to 0.75 dB without clipping.
    if (said.wantedGainDb - said.gainDb <= 0.75)
        said.wantedGainDb = said.gainDb;
    GainChange change;
    if (Result planned = PlanGainChange(source, steps, change, job.keepGoing()); !planned.ok())
        return planned;
    patches = std::move(change.patches);
    return {};
}

// The song encoded anew in the track's format, with the gain `said` holds.
Result convertSong(const QString& source, const ReplaceReport& said, const SongEdit& edit,
                   const CopyProgressRoutine& progress, JobProgress& job,
                   ConvertedSong& converted) {
    if (Result opened = converted.open(); !opened.ok())
        return opened;
    QFile& out = converted.file();
    Result encoded = ConvertSong(
        source, said.target, std::pow(10.0, said.gainDb / 20.0), out,
        [&](qint64 done, qint64 total) { return progress(total, done) == Progress::Continue; },
        edit);
    out.close();
    if (encoded.ok() && out.error() != QFileDevice::NoError)
        encoded = {Failure::WriteFailed, out.errorString(), out.fileName()};
    if (job.stopRequested())
        return cancelled();
    // The temporary file is no music folder of the game's: its failures are
    // the conversion's (a full disk stays one).
    if (encoded.failure == Failure::WriteFailed)
        encoded.failure = Failure::ConversionFailed;
    return encoded;
}
} // namespace

Result TrackOperations::checkSong(const SongForTrack& song, const QString& source,
                                  const SongEdit& edit) {
    // MPEG audio is written as it is unless asked otherwise, as it always
    // was; anything else is converted where this build reads other formats.
    // A file that is not music would break the game's music, or the game.
    if (!song.convertible && !song.mpeg)
        return {Failure::NotMp3, {}, source};
    // Cutting and fading go through the decoder and the encoder.
    if (!song.convertible && !edit.isNone())
        return {Failure::ConversionFailed, QStringLiteral("no decoder or encoder in this build"),
                source};
    if (song.convertible && !song.checked.ok() && !song.mpeg)
        return song.checked;
    return {};
}

Result TrackOperations::checkReplacement(const GameTrack& track, const QString& source,
                                         const ReplaceOptions& options, SongForTrack& song,
                                         bool& convert) const {
    // A song that cannot be read is that, not "not an MP3".
    if (QFile readable(source); !QFileInfo(source).isFile() || !readable.open(QIODevice::ReadOnly))
        return {Failure::SourceUnreadable, {}, source};
    if (Game::sameFile(source, track.path()))
        return {Failure::SameFile, {}, source};
    // What the song is, against what the game's track asks for: as the
    // window found it before asking, while the song is that file still.
    song = options.fitted && options.fitted->identity == IdentityOf(source, true)
               ? *options.fitted
               : fitSong(track, source);
    if (Result unusable = checkSong(song, source, options.edit); !unusable.ok())
        return unusable;
    // A track whose format cannot be read gets MP3s as they are, and other
    // songs in the usual format of game music.
    convert = song.convertible &&
              (!(song.mpeg || song.fit.isMp3) || (song.mismatchedMp3() && options.fitMismatched) ||
               !options.edit.isNone());
    if (Result misplaced = checkTrackPlace(track); !misplaced.ok())
        return misplaced;
    // A track the running game holds open is refused before its original is
    // kept, which would fail on it too, with less useful words.
    return m_copier.checkReplaceable(track.path());
}

Result TrackOperations::trackLength(const GameTrack& track, double& seconds) const {
    QString reference;
    if (Result found = gameLevelSource(track, reference); !found.ok())
        return found;
    SongFormat format;
    if (Result probed = SongDecoder::probe(reference, format); !probed.ok())
        return {Failure::TrackUnreadable, probed.detail, reference};
    seconds = double(format.durationMs) / 1000;
    return {};
}

Result TrackOperations::replace(const GameTrack& track, const QString& source, JobProgress& job,
                                const ReplaceOptions& options, ReplaceReport* report) {
    ReplaceReport ignored;
    ReplaceReport& said = report ? *report : ignored;
    said = {};
    SongForTrack song;
    bool convert = false;
    if (Result refused = checkReplacement(track, source, options, song, convert); !refused.ok())
        return refused;
    said.song = song.fit.song;
    said.target = song.target;
    said.mismatched = song.mismatchedMp3() && !convert;

    const bool matching = options.matchLoudness && options.loudness;
    const ReplacementBar bar(job, QFileInfo(source).size(), matching, convert);
    if (!bar.start())
        return cancelled();
    // A fill, or a cut, to as long as the game's own version of the track plays.
    SongEdit edit = options.edit;
    if (edit.fill || edit.cutToTrack) {
        double seconds = 0;
        if (Result length = trackLength(track, seconds); !length.ok())
            return length;
        edit = edit.forTrack(seconds);
    }
    Loudness targetLevel;
    Loudness songLevel;
    if (matching) {
        const CopyProgressRoutine measured = bar.measuring();
        if (Result level =
                measurePair(track, source, edit, job, *options.loudness, targetLevel, songLevel,
                            [&](qint64 done, qint64 total) { (void)measured(total, done); });
            !level.ok())
            return level;
        if (!targetLevel.silent() && !songLevel.silent())
            said.wantedGainDb = targetLevel.lufs - songLevel.lufs;
    }
    ReplacementCommit commit(m_copier, m_originals, track, job);
    commit.recordEdit(options.madeWith);
    if (!convert) {
        BytePatches patches;
        if (matching) {
            if (Result planned = planGain(source, targetLevel, songLevel, job, said, patches);
                !planned.ok())
                return planned;
        }
        return commit.write(source, patches, bar.writing(), &said.replacementKept);
    }
    if (matching)
        said.gainDb = GainToMatch(targetLevel, songLevel);
    ConvertedSong converted;
    if (Result made = convertSong(source, said, edit, bar.converting(), job, converted); !made.ok())
        return made;
    said.converted = true;
    said.edit = edit;
    if (!edit.isNone())
        commit.recordEdit(edit);
    return commit.write(converted.file().fileName(), {}, bar.writing(), &said.replacementKept);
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
