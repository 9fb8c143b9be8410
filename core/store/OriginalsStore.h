// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/store/GameRecord.h"
#include "core/store/KeptFiles.h"
#include "core/store/TrackReconciler.h"
#include "platform/Failure.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class KeptFileCollector;
class RecordIndex;
class StoreLock;

// The game's original tracks, kept outside the game in the program's data
// folder, so that verifying or deleting the game cannot lose them:
//   ROOT/objects/SHA256          the kept bytes, one file per content
//   ROOT/games/SHA256(DIR).json  one record per game folder (DIR as the system
//                                spells it: FinalFolderPath)
//   ROOT/intents/KEY.json        an entry about to be written (see Intent)
//   ROOT/intents/batch-….jsonl   the entries a batch is changing (see Batch)
//   ROOT/lock                    held while a record or a kept file changes
//   ROOT/working/…lock           held while one track is replaced or restored
//   ROOT/swept                   when kept files nobody names were last looked for
//   ROOT/index                   which game each record is of (RecordIndex)
//   ROOT/index-added             records made since the index was saved whole
//   ROOT/index-games-there       where a search for a moved game last looked
//   ROOT/released                kept files let go of, for the next sweep
//
// What it holds on to: a track's first original is whatever the track held
// when it was first replaced, whoever else has the same bytes; any bytes the
// store does not know are kept before anything is written over them; and kept
// bytes go only when the user forgets the track, when a restore wrote them
// back and the track was checked to hold them, or when a newer replacement of
// the same track supersedes an older one. Content addressing only shares the
// storage.
//
// A window and any number of command lines may work on one store at once:
// every change of a record is one transaction (lock, read, change, write the
// whole record to a new file and rename it into place) and every removal of
// a kept file happens under the same lock. Every wait for a lock is bounded.
class OriginalsStore {
public:
    explicit OriginalsStore(QString root);
    ~OriginalsStore();

    // The data folder's originals store: $XDG_DATA_HOME/tessaroon/originals,
    // %LOCALAPPDATA%\tessaroon\originals on Windows, or
    // $TESSAROON_DATA_DIR/originals when that is an absolute path.
    static QString defaultRoot();
    const QString& root() const { return m_root; }

    // How long a change waits for another program's hold on the store, and
    // how long the window's settling waits before it only reads.
    static constexpr std::chrono::milliseconds kChangePatience{60000};
    static constexpr std::chrono::milliseconds kSettlePatience{300};

    // The record of `gameFolder`; an empty one when nothing was kept for it.
    Result read(const QString& gameFolder, GameRecord& record) const;

    // The tracks of `gameFolder` that have an entry, by name; and the entry
    // of one track (nothing when it has none).
    Result keptTracks(const QString& gameFolder, QList<KeptTrack>& tracks) const;
    Result keptTrack(const QString& gameFolder, const QString& trackName,
                     std::optional<KeptTrack>& kept) const;
    QString keptFilePath(const QString& sha256) const;

    // What is about to be written over the track: its digest, or why it is
    // not known (the song cannot be read, the work was cancelled). Asked once
    // the original is kept, so it may be worked out meanwhile.
    using IncomingDigest = std::function<Result(QString& sha256)>;

    // Called before new bytes replace the track at `trackPath`: keeps what
    // the track holds now unless it is what Tessaroon wrote there or a kept
    // version of it, and notes the incoming digest. `before` receives the
    // record entry as it was.
    Result prepareReplacement(const QString& gameFolder, const QString& trackName,
                              const QString& trackPath, const IncomingDigest& incoming,
                              const std::function<bool()>& keepGoing,
                              std::optional<KeptTrack>& before);

    // Brings the song a replacement will write into the store and hashes it
    // (KeptFiles::bringInSong), and flushes it; any time before the
    // replacement is finished, without the lock.
    Result bringInSong(const QString& source, const FileIdentity& before,
                       const BytePatches& patches,
                       const std::function<bool(qint64 read)>& keepGoing, IncomingSong& song);
    Result flushSong(IncomingSong& song);

    // Called after the replacement: on success the incoming digest becomes the
    // one last written, its bytes are kept (for re-applying after an update),
    // and the older replacement's go; on failure the entry goes back to
    // `before`. `replacementKept` says why the written bytes could not be
    // kept, if they could not. `song` is the song brought in for this
    // replacement: its bytes become the kept ones without any reading.
    // `edit` is how the song written was made from the user's (see
    // KeptTrack::writtenEdit).
    Result finishReplacement(const QString& gameFolder, const QString& trackName,
                             const QString& trackPath, bool written,
                             const std::optional<KeptTrack>& before,
                             Result* replacementKept = nullptr, IncomingSong* song = nullptr,
                             const SongEdit& edit = {});

    // Keeps the bytes the track at `trackPath` holds now as a version of the
    // track older than the newest, so that a restore told to write over them
    // (they are nobody's the store knows) loses nothing.
    Result keepBeforeRestore(const QString& gameFolder, const QString& trackName,
                             const QString& trackPath, const std::function<bool()>& keepGoing);

    // Called once a restore wrote `restored` (the newest version) back and
    // the track was checked to hold it: those bytes and the replacement's
    // leave the store; older versions stay until the track is forgotten.
    Result finishRestore(const QString& gameFolder, const QString& trackName,
                         const TrackContent& restored);

    // Whether the store's lock can be had now (as a change would wait for
    // it): asked before work that writes a track and then the record, so a
    // lock that will not be had refuses the work before anything is written.
    Result checkLock() const;

    // A song on its way into a track's pool: brought in (bringInSong, and
    // flushed), and how it is to be written when picked (its digest and
    // size are the song's).
    struct PoolAddition {
        IncomingSong* song = nullptr;
        PoolSong settings = {};
    };
    // Adds the songs to the track's pool, kept by their digests; where the
    // track has no entry yet, what it holds is kept first as its original
    // (as a replacement would), so a pool's track is always one the store
    // can give back. A song the pool holds already takes the new settings.
    // PoolFull, with nothing added, when they do not all fit.
    Result addToPool(const QString& gameFolder, const QString& trackName, const QString& trackPath,
                     QList<PoolAddition>& additions, const std::function<bool()>& keepGoing);
    // Takes the song of that digest out of the track's pool (NotInPool when
    // it holds none); its bytes go once nothing else names them. The entry
    // goes with the last song where the track holds its own music again.
    Result removeFromPool(const QString& gameFolder, const QString& trackName,
                          const QString& trackPath, const QString& sha256);
    // Notes that the pool's song of that digest was written over the track.
    Result notePoolPick(const QString& gameFolder, const QString& trackName, const QString& sha256);

    // Drops the entry and its kept files (those no other entry names), when
    // the user no longer wants them.
    Result forget(const QString& gameFolder, const QString& trackName);

    // What a kept track holds now.
    struct KeptTrackNow {
        QString trackName;
        TrackHolds holds = TrackHolds::Missing;
        bool hasReplacement = true; // false once restored, with older versions kept
        int poolSongs = 0;          // the songs of its pool

        bool overwritten() const { return ReplacementOverwritten(hasReplacement, holds); }
    };

    // Brings the record of `gameFolder` in line with its tracks, under the
    // lock, once a folder is accepted: copies the record of a game that was
    // moved here (`adopted` says so; the old record stays until forgotten);
    // settles replacements that a crash left half recorded; notes anew the
    // identity of a track whose bytes were read and found as written; removes
    // kept files that no record names. Then says what each kept track holds.
    // Nothing kept is dropped here.
    Result settle(const QString& gameFolder, const QString& musicFolder,
                  QList<KeptTrackNow>& tracks, bool& adopted);

    // Held while one track is being replaced or restored, from before its
    // record is prepared until after it is finished, so that settling the
    // record elsewhere (another window or command line) never takes a
    // replacement under way for one a crash left half done. A second
    // replacement of the same track waits for the first, for a bounded time.
    class TrackWork {
    public:
        TrackWork(const OriginalsStore& store, const QString& gameFolder, const QString& trackName);
        ~TrackWork();
        TrackWork(const TrackWork&) = delete;
        TrackWork& operator=(const TrackWork&) = delete;
        // Nothing when held, else why not (StoreLocked, StoreUnwritable).
        const Result& result() const;

    private:
        std::unique_ptr<StoreLock> m_lock;
    };

    // The bytes the store holds for the game: its kept versions and
    // replacements, each counted once.
    Result keptBytes(const QString& gameFolder, qint64& bytes) const;

    // Work on many tracks of one game (a pack) as one transaction. While a
    // batch lives, it holds the store's lock and the game's record, read
    // once; each change to that record edits it in memory and appends, for
    // each entry it changed or removed, an intent to the batch's journal
    // (IntentJournal, lastingly) instead of writing the whole record; reads
    // of the record see it as changed. end() (or the destructor) writes the
    // record once, then drops the journal and the kept files let go of. A
    // stop in between leaves the record as it was and every change in the
    // journal, which the next settle takes in, as it does a single
    // replacement's intent. An intent that cannot be appended has the
    // record written at once. Without the lock or a readable record, no
    // batch is held and each change is its own.
    class Batch {
    public:
        Batch(OriginalsStore& store, const QString& gameFolder);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Why the record could not be written, if it could not.
        Result end();

    private:
        OriginalsStore& m_store;
        bool m_owns = false; // the store's batch is this one's
        bool m_ended = false;
    };

private:
    using Change = std::function<Result(GameRecord& record, QSet<QString>& mayDrop)>;
    // The one way a record changes: under the lock, read it, let `change`
    // edit it (an error leaves it as it was), write it whole, then drop the
    // kept files `change` named that no record names any more. An edit is of
    // the entry of `trackName` alone, and may see no other: in a batch it is
    // given a record holding only that entry, so that a change of one track
    // of a thousand does not copy and compare the other 999.
    Result change(const QString& gameFolder, const QString& trackName, const Change& edit);

    QString recordPath(const QString& gameFolder) const;
    QString workLockPath(const QString& gameFolder, const QString& trackName) const;
    bool isBeingWorkedOn(const QString& gameFolder, const QString& trackName) const;
    Result write(const QString& gameFolder, const GameRecord& record);
    // `folders` gives the game folder of each record, by its file
    // (RecordIndex), asked for only when the search needs it.
    bool adoptMovedRecord(const QString& gameFolder, const QString& musicFolder,
                          const std::function<QMap<QString, QString>()>& folders);
    // Whether settling this game, new to the store, would find nothing to
    // take in: no record, no intent, nothing of another spelling or place.
    bool nothingToSettle(const QString& gameFolder, const QString& musicFolder);
    // Whether a record of another spelling of this game's folder may be
    // there; false only when a glance at the index tells that none is.
    bool mayHaveOtherSpellings(const QString& gameFolder) const;
    // The first part of a settle: takes into `record` what other spellings
    // and stopped changes left for this game (`tookIn` says whether there
    // was any), written at once, or else the record of the game as it was
    // before it was moved here (`adopted`).
    Result takeInWhatIsLeft(const QString& gameFolder, const QString& musicFolder,
                            GameRecord& record, QSet<QString>& mayDrop, bool& tookIn,
                            bool& adopted);
    // A replacement whose copy did not take the track's name: the entry
    // `kept` goes back to `before`, where the track still holds what it did.
    static void takeBack(GameRecord& record, const QString& trackName, const KeptTrack& kept,
                         const QString& trackPath, const std::optional<KeptTrack>& before,
                         QSet<QString>& mayDrop);
    // Settles one entry against its track: a replacement a crash left half
    // recorded, the identity of a track read and found as written. What the
    // track holds, or nothing when the entry is to go.
    std::optional<TrackHolds> settleTrack(KeptTrack& kept, const QString& path,
                                          QSet<QString>& mayDrop);
    // Takes into `record` the records made for this folder under another
    // spelling, found by `folders` (as above), and says which files they
    // are, to be removed once `record` is written.
    QStringList mergeOtherSpellings(const QString& gameFolder,
                                    const QMap<QString, QString>& folders, GameRecord& record,
                                    QSet<QString>& mayDrop) const;
    // Names each entry as the music folder's listing spells its track, where
    // only letter case differs: a track an updater wrote anew as BATTLE.mp3
    // is still the battle.mp3 that was replaced. Two entries of one track
    // become one.
    void spellTracksAsListed(const QString& gameFolder, const QString& musicFolder,
                             GameRecord& record, QSet<QString>& mayDrop) const;

    // The journal of intent: before a change keeps bytes for a track, the
    // entry it is about to write is itself written, lastingly, to
    // ROOT/intents/, and removed once the record says it. An intent found
    // later (a stop, or a record a file system lost) is taken into the record
    // when its game is settled; until then, what it names is never swept.
    struct Intent {
        QString path;
        bool readable = false;
        GameRecord record; // the game folder and the one entry meant
    };
    QString intentPath(const QString& gameFolder, const QString& trackName) const;
    Result noteIntent(const QString& gameFolder, const KeptTrack& entry);
    void dropIntent(const QString& gameFolder, const QString& trackName);
    QList<Intent> intents() const;
    // Takes this game's intents into `record`; says which files they were,
    // to be removed once `record` is written.
    QStringList carryOutIntents(const QString& gameFolder, GameRecord& record) const;
    // Every kept file an intent names; `unreadable` when one cannot be read.
    QSet<QString> intendedDigests(bool& unreadable) const;
    Result keepWritten(const QString& trackPath, const KeptTrack& kept, IncomingSong* song);

    struct BatchState;
    // The batch under way, if any; and the one of `gameFolder`'s game. A
    // batch changes records from the thread that made it; any thread reads.
    std::shared_ptr<BatchState> activeBatch() const;
    std::shared_ptr<BatchState> batchOf(const QString& gameFolder) const;
    // The batch's record, if `gameFolder` is its game: a copy, under its mutex.
    std::optional<GameRecord> batchRecord(const QString& gameFolder) const;
    Result changeInBatch(const QString& trackName, const Change& edit);
    Result writeBatch();

    QString m_root;
    KeptFiles m_kept;
    std::unique_ptr<RecordIndex> m_index;           // which game each record is of
    std::unique_ptr<KeptFileCollector> m_collector; // what goes once nobody names it
    mutable std::mutex m_batchGuard;
    std::shared_ptr<BatchState> m_batch; // guarded by m_batchGuard
};
