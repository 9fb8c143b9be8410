// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/store/GameRecord.h"
#include "core/store/KeptFiles.h"
#include "platform/Failure.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The game's original tracks, kept outside the game in the program's data
// folder, so that verifying or deleting the game cannot lose them:
//   ROOT/objects/SHA256          the original bytes, one file per content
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

    // The data folder's originals store ($XDG_DATA_HOME/tessaroon/originals).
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

    // Called before new bytes replace the track at `trackPath`: keeps the
    // track's current content as its original unless it is the original
    // already kept or something Tessaroon wrote, and notes the incoming
    // digest. `before` receives the record entry as it was.
    Result prepareReplacement(const QString& gameFolder, const QString& trackName,
                              const QString& trackPath, const IncomingDigest& incoming,
                              const std::function<bool()>& keepGoing,
                              std::optional<KeptTrack>& before);

    // Called after the replacement: on success the incoming digest becomes the
    // one last written; on failure the entry goes back to `before`.
    Result finishReplacement(const QString& gameFolder, const QString& trackName,
                             const QString& trackPath, bool written,
                             const std::optional<KeptTrack>& before);

    // Drops the entry after its original was put back (or is no longer
    // wanted), and the kept file when no other entry refers to it.
    Result forget(const QString& gameFolder, const QString& trackName);

private:
    class Lock;

    QString recordPath(const QString& gameFolder) const;
    Result write(const QString& gameFolder, const GameRecord& record);
    bool isReferenced(const QString& sha256) const;
    void dropIfUnreferenced(const TrackContent& content);

    QString m_root;
    KeptFiles m_kept;
};
