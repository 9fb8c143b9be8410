// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/TrackOperations.h"

#include "core/BackgroundJob.h"
#include "core/FileDigest.h"
#include "core/Loudness.h"
#include "core/Mp3GainChange.h"
#include "core/Texts.h"
#include "core/store/OriginalsStore.h"
#include "platform/AudioFileInspector.h"
#include "platform/FileCopyService.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <future>

namespace {

Result cancelled() {
    return {Failure::Cancelled, {}, {}};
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

Result TrackOperations::matchingGain(const GameTrack& track, const QString& source,
                                     JobProgress& job, LoudnessCache& loudness,
                                     BytePatches& patches) {
    // The game's own level: while the track holds a replacement, that is the
    // kept original's.
    QString reference = track.path();
    if (const std::optional<KeptTrack> kept = m_originals.keptTrack(track.gameFolder, track.name);
        kept && !kept->originals.isEmpty() &&
        OriginalsStore::trackNow(*kept, track.path()) == OriginalsStore::TrackNow::Replaced)
        reference = m_originals.keptFilePath(kept->newest().sha256);
    Loudness target;
    if (Result measured = loudness.measure(reference, target, job.keepGoing()); !measured.ok()) {
        if (measured.failure == Failure::NotMp3)
            measured.failure = Failure::TrackUnreadable;
        return measured;
    }
    Loudness song;
    if (Result measured = loudness.measure(source, song, job.keepGoing()); !measured.ok()) {
        if (measured.failure == Failure::TrackUnreadable)
            measured.failure = Failure::SourceUnreadable;
        return measured;
    }
    GainChange change;
    const Result planned =
        PlanGainChange(source, GainStepsToMatch(target, song), change, job.keepGoing());
    patches = std::move(change.patches);
    return planned;
}

Result TrackOperations::replace(const GameTrack& track, const QString& source, JobProgress& job,
                                const ReplaceOptions& options) {
    // A song that cannot be read is that, not "not an MP3".
    if (QFile readable(source); !QFileInfo(source).isFile() || !readable.open(QIODevice::ReadOnly))
        return {Failure::SourceUnreadable, {}, source};
    if (Game::sameFile(source, track.path()))
        return {Failure::SameFile, {}, source};
    // A file that is not music would break the game's music, or the game.
    if (!m_inspector.inspect(source).isMpegAudio)
        return {Failure::NotMp3, {}, source};
    if (Result misplaced = checkTrackPlace(track); !misplaced.ok())
        return misplaced;
    BytePatches patches;
    // A track the running game holds open is refused before its original is
    // kept, which would fail on it too, with less useful words.
    if (Result replaceable = m_copier.checkReplaceable(track.path()); !replaceable.ok())
        return replaceable;
    if (options.matchLoudness && options.loudness) {
        if (Result matched = matchingGain(track, source, job, *options.loudness, patches);
            !matched.ok())
            return matched;
    }

    // The song is hashed on a thread of its own while the track's original is
    // read and kept: the two reads take two cores instead of one after the other.
    std::future<std::optional<QString>> songDigest =
        std::async(std::launch::async, [&source, &patches, keepGoing = job.keepGoing()] {
            return Sha256OfFile(source, keepGoing, patches);
        });
    const OriginalsStore::IncomingDigest incoming = [&](QString& sha256) -> Result {
        const std::optional<QString> digest = songDigest.get();
        if (job.stopRequested())
            return cancelled();
        if (!digest)
            return {Failure::SourceUnreadable, {}, source};
        sha256 = *digest;
        return {};
    };
    const OriginalsStore::TrackWork working(m_originals, track.gameFolder, track.name);
    std::optional<KeptTrack> before;
    const Result kept = m_originals.prepareReplacement(track.gameFolder, track.name, track.path(),
                                                       incoming, job.keepGoing(), before);
    if (songDigest.valid())
        songDigest.wait(); // the store stopped before it asked
    if (job.stopRequested()) {
        m_originals.finishReplacement(track.gameFolder, track.name, track.path(), false, before);
        return cancelled();
    }
    if (!kept.ok())
        return kept;

    const Result copied = m_copier.copyReplacing(source, track.path(), job.copyRoutine(), patches);
    // A record that cannot be updated now is no loss: the incoming digest is
    // noted already, so the next replacement still knows the track as ours.
    m_originals.finishReplacement(track.gameFolder, track.name, track.path(), copied.ok(), before);
    return copied;
}

Result TrackOperations::restore(const GameTrack& track, JobProgress& job, Restored& how) {
    how = Restored::Written;
    const OriginalsStore::TrackWork working(m_originals, track.gameFolder, track.name);
    GameRecord record;
    if (Result loaded = m_originals.read(track.gameFolder, record); !loaded.ok())
        return loaded;
    if (!record.tracks.contains(track.name))
        return {Failure::NothingKept, {}, track.path()};
    const KeptTrack kept = record.tracks.value(track.name);
    if (Result misplaced = checkTrackPlace(track); !misplaced.ok())
        return misplaced;

    // Ours (or gone): the original goes back. A kept original, or a version
    // of the game's own an update put there: the kept ones are no newer, and
    // nothing is written.
    if (!kept.stillAsWritten(track.path())) {
        TrackState now;
        const Result probed = ReadTrackState(track.path(), now, job.keepGoing());
        if (job.stopRequested())
            return cancelled();
        if (!probed.ok())
            return probed;
        if (now.exists && !kept.wrote(now.content)) {
            how = Restored::AlreadyTheGames;
            return m_originals.forget(track.gameFolder, track.name);
        }
    }

    const TrackContent& original = kept.newest();
    Result written;
    if (original.isLink()) {
        written = m_copier.linkReplacing(original.linkTarget, track.path());
    } else {
        const QString keptFile = m_originals.keptFilePath(original.sha256);
        const std::optional<QString> digest = Sha256OfFile(keptFile, job.keepGoing());
        if (job.stopRequested())
            return cancelled();
        if (!digest || *digest != original.sha256)
            return {Failure::KeptFileDamaged, {}, keptFile};
        written = m_copier.copyReplacing(keptFile, track.path(), job.copyRoutine());
    }
    if (!written.ok())
        return written;
    if (Result forgotten = m_originals.forget(track.gameFolder, track.name); !forgotten.ok())
        return {Failure::RecordNotUpdated, Texts::reason(forgotten), forgotten.path};
    return {};
}

Result TrackOperations::restoreAll(const QString& gameFolder, const QString& musicFolder,
                                   JobProgress& job, Restored& how) {
    GameRecord record;
    if (Result loaded = m_originals.read(gameFolder, record); !loaded.ok())
        return loaded;
    how = record.tracks.isEmpty() ? Restored::NothingKept : Restored::Written;
    QStringList failures;
    for (const KeptTrack& kept : record.tracks) {
        Restored one = Restored::Written;
        const Result restored =
            restore(GameTrack{gameFolder, musicFolder, kept.trackName}, job, one);
        if (restored.cancelled())
            return restored;
        if (!restored.ok())
            failures << Texts::trackLine(kept.trackName, Texts::restoreReason(restored));
    }
    if (!failures.isEmpty())
        return {Failure::Several, failures.join(u'\n'), {}};
    return {};
}

Result TrackOperations::reapplyAll(const QString& gameFolder, const QString& musicFolder,
                                   JobProgress& job, int& count) {
    count = 0;
    GameRecord record;
    if (Result loaded = m_originals.read(gameFolder, record); !loaded.ok())
        return loaded;
    QStringList failures;
    for (const KeptTrack& kept : record.tracks) {
        const GameTrack track{gameFolder, musicFolder, kept.trackName};
        if (OriginalsStore::trackNow(kept, track.path()) != OriginalsStore::TrackNow::GameVersion)
            continue;
        // The same safe copy and keeping of the original as any replacement,
        // from the replacement kept when it was first written.
        const QString keptFile = m_originals.keptFilePath(kept.lastWrittenSha256);
        Result written;
        if (kept.lastWrittenSha256.isEmpty() || Sha256OfFile(keptFile) != kept.lastWrittenSha256)
            written = {Failure::KeptFileDamaged, {}, keptFile};
        else
            written = replace(track, keptFile, job);
        if (written.cancelled())
            return written;
        if (written.ok())
            ++count;
        else
            failures << Texts::trackLine(kept.trackName, Texts::reason(written));
    }
    if (!failures.isEmpty())
        return {Failure::Several, failures.join(u'\n'), {}};
    return {};
}
