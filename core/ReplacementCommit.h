// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Game.h"
#include "core/store/GameRecord.h"
#include "core/store/KeptFiles.h"
#include "platform/Failure.h"
#include "platform/FileCopyService.h"

#include <QString>

#include <atomic>
#include <future>
#include <optional>

class JobProgress;
class OriginalsStore;

// Writes a song that is ready (an MP3, with the byte patches that set its
// gain) over a game's track, in the one order that loses nothing:
//
//   1. The song's bytes go two ways at once, each on a thread of its own:
//      into the store and through SHA-256, and into a new file beside the
//      track. Neither waits for the other.
//   2. Meanwhile, under the store's lock, the track's original is kept and
//      the song's digest is noted as pending, once step 1 knows it: a track
//      left holding the song by a stopped program is still known as ours.
//   3. The new file takes the track's name only once step 2 is done; a
//      refusal there (the original could not be kept, the user stopped)
//      stops the copy and leaves the track as it was.
//   4. The record says what happened: the song is the track's newest
//      replacement, its bytes kept for re-applying without reading them
//      again; or, when the copy did not take the track's name, the entry
//      goes back to how it was.
//
// The song is read from the page cache by each thread, the written track is
// never read back to keep it, and the progress bar follows the copy.
class ReplacementCommit {
public:
    ReplacementCommit(FileCopyService& copier, OriginalsStore& originals, const GameTrack& track,
                      JobProgress& job);
    ReplacementCommit(const ReplacementCommit&) = delete;
    ReplacementCommit& operator=(const ReplacementCommit&) = delete;

    // The whole sequence for the song at `song`. `replacementKept` receives
    // why the song's bytes could not be kept for re-applying, when they could
    // not; the replacement succeeds all the same.
    Result write(const QString& song, const BytePatches& patches,
                 const CopyProgressRoutine& progress, Result* replacementKept);
    // How the song written was made from the user's, for the record.
    void recordEdit(const SongEdit& edit) { m_edit = edit; }

private:
    bool goOn() const;
    // Step 1, each started on a thread of its own.
    std::future<Result> bringInSong(const QString& song, const FileIdentity& identity,
                                    const BytePatches& patches);
    std::future<Result> copyBesideTrack(const QString& song, const BytePatches& patches,
                                        const CopyProgressRoutine& progress);
    // Step 2, under the store's lock; what step 3 is told.
    Result keepOriginal(std::optional<KeptTrack>& before);
    // Step 4, once both threads are done.
    Result record(const Result& written, const Result& songStored,
                  const std::optional<KeptTrack>& before, Result* replacementKept);

    FileCopyService& m_copier;
    OriginalsStore& m_originals;
    const GameTrack& m_track;
    JobProgress& m_job;

    // Set once the replacement cannot go on (refused, or asked to stop): the
    // other threads stop at their next chunk.
    std::atomic<bool> m_refused = false;
    IncomingSong m_song;
    SongEdit m_edit;
    // What step 1 found of the song (its digest is then known), and what
    // step 2 decided, each waited for on the other side.
    std::promise<Result> m_songRead;
    std::shared_future<Result> m_songReadDone = m_songRead.get_future().share();
    std::promise<Result> m_kept;
    std::shared_future<Result> m_keptDone = m_kept.get_future().share();
};
