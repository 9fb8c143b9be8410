// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/ReplacementCommit.h"

#include "core/BackgroundJob.h"
#include "core/store/OriginalsStore.h"

namespace {
Result cancelled() {
    return {Failure::Cancelled, {}, {}};
}
} // namespace

ReplacementCommit::ReplacementCommit(FileCopyService& copier, OriginalsStore& originals,
                                     const GameTrack& track, JobProgress& job)
    : m_copier(copier), m_originals(originals), m_track(track), m_job(job) {}

bool ReplacementCommit::goOn() const {
    return !m_refused && !m_job.stopRequested();
}

Result ReplacementCommit::write(const QString& song, const BytePatches& patches,
                                const CopyProgressRoutine& progress, Result* replacementKept) {
    const FileIdentity identity = IdentityOf(song, true);
    if (!identity.valid)
        return {Failure::SourceUnreadable, {}, song};
    std::future<Result> stored = bringInSong(song, identity, patches);
    std::future<Result> copied = copyBesideTrack(song, patches, progress);

    // The lock is held from keeping the original until the record says what
    // was written: no other program sees the track half replaced.
    const OriginalsStore::TrackWork working(m_originals, m_track.gameFolder, m_track.name);
    std::optional<KeptTrack> before;
    Result kept = working.result();
    if (kept.ok())
        kept = keepOriginal(before);
    if (!kept.ok() || m_job.stopRequested())
        m_refused = true;
    m_kept.set_value(m_job.stopRequested() ? cancelled() : kept);
    const Result written = copied.get();
    const Result songStored = stored.get();
    if (!kept.ok())
        return kept;
    return record(written, songStored, before, replacementKept);
}

std::future<Result> ReplacementCommit::bringInSong(const QString& song,
                                                   const FileIdentity& identity,
                                                   const BytePatches& patches) {
    return std::async(std::launch::async, [this, song, identity, &patches] {
        const Result brought = m_originals.bringInSong(
            song, identity, patches, [this](qint64) { return goOn(); }, m_song);
        m_songRead.set_value(brought);
        if (!brought.ok())
            return brought;
        if (!m_song.stored().ok())
            return m_song.stored();
        return goOn() ? m_originals.flushSong(m_song) : cancelled();
    });
}

std::future<Result> ReplacementCommit::copyBesideTrack(const QString& song,
                                                       const BytePatches& patches,
                                                       const CopyProgressRoutine& progress) {
    return std::async(std::launch::async, [this, song, &patches, &progress] {
        return m_copier.copyReplacing(
            song, m_track.path(),
            [this, &progress](std::int64_t total, std::int64_t done) {
                return m_refused ? Progress::Stop : progress(total, done);
            },
            patches, [this] { return m_keptDone.get(); });
    });
}

Result ReplacementCommit::keepOriginal(std::optional<KeptTrack>& before) {
    const OriginalsStore::IncomingDigest incoming = [this](QString& sha256) -> Result {
        const Result& got = m_songReadDone.get();
        if (!got.ok())
            return got;
        if (m_job.stopRequested())
            return cancelled();
        sha256 = m_song.digest().sha256;
        return {};
    };
    return m_originals.prepareReplacement(m_track.gameFolder, m_track.name, m_track.path(),
                                          incoming, m_job.keepGoing(), before);
}

Result ReplacementCommit::record(const Result& written, const Result& songStored,
                                 const std::optional<KeptTrack>& before, Result* replacementKept) {
    // A copy cut short, or refused, left the track as it was: the record
    // goes back. A song the store could not take is kept from the written
    // track instead, as before.
    const bool songKept = songStored.ok() && !m_song.path().isEmpty();
    const Result finished = m_originals.finishReplacement(
        m_track.gameFolder, m_track.name, m_track.path(), written.ok(), before, replacementKept,
        songKept ? &m_song : nullptr, m_edit);
    // A failed copy is what the user is told of: the record still names the
    // song as pending, which settling sorts out.
    if (!written.ok())
        return written;
    // The track holds the song, but only the pending digest says so until a
    // settle finds it there: no success to report.
    if (!finished.ok())
        return Result::because(Failure::RecordNotUpdated, finished);
    return {};
}
