// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/store/GameRecord.h"
#include "core/store/KeptFiles.h"
#include "platform/Failure.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLockFile;

// The game's original tracks, kept outside the game in the program's data
// folder, so that verifying or deleting the game cannot lose them:
//   ROOT/objects/SHA256          the original bytes, and the replacements
//                                written, one file per content
//   ROOT/games/SHA256(DIR).json  one record per game folder (DIR canonical)
//   ROOT/lock                    held while a record or a kept file changes
// Every record is written whole to a temporary file, flushed and renamed into
// place, and a kept file is whole on disk before any record names it.
//
// A window and any number of command lines may work on one store at once:
// every change of a record, and every removal of a kept file, happens under
// the lock, so none of them loses another's entry or a file another's record
// names.
class OriginalsStore {
public:
    explicit OriginalsStore(QString root);

    // The data folder's originals store: $XDG_DATA_HOME/tessaroon/originals,
    // %LOCALAPPDATA%\tessaroon\originals on Windows, or
    // $TESSAROON_DATA_DIR/originals when that is an absolute path.
    static QString defaultRoot();
    const QString& root() const { return m_root; }

    // The record of `gameFolder`; an empty one when nothing was kept for it.
    Result read(const QString& gameFolder, GameRecord& record) const;

    // The tracks of `gameFolder` that hold a replacement, by name; none when
    // the record cannot be read.
    QList<KeptTrack> keptTracks(const QString& gameFolder) const;
    std::optional<KeptTrack> keptTrack(const QString& gameFolder, const QString& trackName) const;
    QString keptFilePath(const QString& sha256) const;

    // What is about to be written over the track: its digest, or why it is
    // not known (the song cannot be read, the work was cancelled). Asked once
    // the original is kept, so it may be worked out meanwhile.
    using IncomingDigest = std::function<Result(QString& sha256)>;

    // Called before new bytes replace the track at `trackPath`: keeps what
    // the track holds now as its newest original, unless the store knows it
    // already (a kept original, or something Tessaroon wrote, for this or any
    // game), and notes the incoming digest. `before` receives the record
    // entry as it was.
    Result prepareReplacement(const QString& gameFolder, const QString& trackName,
                              const QString& trackPath, const IncomingDigest& incoming,
                              const std::function<bool()>& keepGoing,
                              std::optional<KeptTrack>& before);

    // Called after the replacement: on success the incoming digest becomes the
    // one last written; on failure the entry goes back to `before`.
    Result finishReplacement(const QString& gameFolder, const QString& trackName,
                             const QString& trackPath, bool written,
                             const std::optional<KeptTrack>& before);

    // Drops the entry and its kept files (those no other entry names): after
    // its original was put back, when the track holds a newer version of the
    // game's own, or when the user no longer wants it.
    Result forget(const QString& gameFolder, const QString& trackName);

    // What a kept track holds now.
    enum class TrackNow {
        Replaced,    // what Tessaroon wrote
        Original,    // a kept original: nothing is replaced there any more
        GameVersion, // a version of the game's own that the store did not keep
        Missing,     // nothing, or something that cannot be read
    };
    struct KeptTrackNow {
        QString trackName;
        TrackNow now = TrackNow::Missing;
    };
    // Brings the record of `gameFolder` in line with its tracks, under the
    // lock, once a folder is accepted: takes over the record of a game that
    // was moved here (`adopted` says so); settles replacements that a crash
    // left half recorded; drops entries whose track holds a kept original
    // again (nothing is replaced there); removes kept files that no record
    // names. Then says what each kept track holds. A track is read only when
    // its size or modification time is not the one Tessaroon left.
    Result settle(const QString& gameFolder, const QString& musicFolder,
                  QList<KeptTrackNow>& tracks, bool& adopted);

    // Held while one track is being replaced or restored, from before its
    // record is prepared until after it is finished, so that settling the
    // record elsewhere (another window or command line) never takes a
    // replacement under way for one a crash left half done. A second
    // replacement of the same track waits for the first.
    class TrackWork {
    public:
        TrackWork(const OriginalsStore& store, const QString& gameFolder, const QString& trackName);
        ~TrackWork();
        TrackWork(const TrackWork&) = delete;
        TrackWork& operator=(const TrackWork&) = delete;

    private:
        std::unique_ptr<QLockFile> m_lock;
    };

    // The bytes the store holds for the game: its kept originals and
    // replacements, each counted once.
    qint64 keptBytes(const QString& gameFolder) const;

    // What the track of `kept` holds now; Missing when it cannot be read.
    static TrackNow trackNow(const KeptTrack& kept, const QString& trackPath,
                             TrackState* state = nullptr);

private:
    class Lock;

    // Under `lock`, the record of `gameFolder` as a change starts from it.
    Result beginChange(const Lock& lock, const QString& gameFolder, GameRecord& record) const;
    QString recordPath(const QString& gameFolder) const;
    QString workLockPath(const QString& gameFolder, const QString& trackName) const;
    bool isBeingWorkedOn(const QString& gameFolder, const QString& trackName) const;
    Result write(const QString& gameFolder, const GameRecord& record);
    // Every record the store holds, by its file; those that cannot be read
    // are left out and counted in `unreadable`.
    QMap<QString, GameRecord> allRecords(int& unreadable) const;
    // The entry of any game that wrote `sha256` over its track.
    std::optional<KeptTrack> writerOf(const QString& sha256) const;
    bool isReferenced(const QString& sha256) const;
    void dropIfUnreferenced(const QList<TrackContent>& contents);
    bool adoptMovedRecord(const QString& gameFolder, const QString& musicFolder);
    void sweep();
    void keepWritten(const QString& trackPath, const KeptTrack& kept);

    QString m_root;
    KeptFiles m_kept;
};
