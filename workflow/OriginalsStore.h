// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

// How a track was before Tessaroon first replaced it.
struct OriginalTrack {
    QString sha256; // of its bytes; empty for a link
    qint64 size = 0;
    QString linkTarget; // the link's own text when the track was a symbolic link

    bool isLink() const { return !linkTarget.isEmpty(); }
};

// One replaced track of a game and the original kept for it.
struct KeptTrack {
    QString trackName;
    OriginalTrack original;
    QString lastWrittenSha256; // what Tessaroon last wrote over the track
    QString pendingSha256;     // what a replacement under way is writing
    QDateTime replacedAt;      // UTC
};

// What a track file is now.
struct TrackState {
    bool exists = false;
    OriginalTrack content; // its bytes' digest and size, or its link text
};

// Reads what `path` is now, hashing a regular file; nothing when it cannot be
// read or `keepGoing` said stop.
std::optional<TrackState> ReadTrackState(const QString& path,
                                         const std::function<bool()>& keepGoing = {});

// The game's original tracks, kept outside the game in the program's data
// folder, so that verifying or deleting the game cannot lose them:
//   ROOT/objects/SHA256          the original bytes, one file per content
//   ROOT/games/SHA256(DIR).json  one record per game folder (DIR canonical)
// Every file is written to a temporary file, flushed and renamed into place,
// and a kept file is whole on disk before any record names it.
class OriginalsStore {
public:
    explicit OriginalsStore(QString root);

    // The data folder's originals store ($XDG_DATA_HOME/tessaroon/originals).
    static QString defaultRoot();
    const QString& root() const { return m_root; }

    // A plain-words reason in the program's Chinese, empty on success.
    struct Result {
        QString failure;
        bool ok() const { return failure.isEmpty(); }
    };

    // The tracks of `gameFolder` that hold a replacement, by name.
    QList<KeptTrack> keptTracks(const QString& gameFolder) const;
    std::optional<KeptTrack> keptTrack(const QString& gameFolder, const QString& trackName) const;
    QString keptFilePath(const QString& sha256) const;

    // Called before bytes with digest `incomingSha256` replace the track at
    // `trackPath`: keeps the track's current content as its original unless
    // it is the original already kept or something Tessaroon wrote, and notes
    // the incoming digest. `before` receives the record entry as it was.
    Result prepareReplacement(const QString& gameFolder, const QString& trackName,
                              const QString& trackPath, const QString& incomingSha256,
                              const std::function<bool()>& keepGoing,
                              std::optional<KeptTrack>& before);

    // Called after the replacement: on success the incoming digest becomes the
    // one last written; on failure the entry goes back to `before`.
    Result finishReplacement(const QString& gameFolder, const QString& trackName, bool written,
                             const std::optional<KeptTrack>& before);

    // Drops the entry after its original was put back (or is no longer
    // wanted), and the kept file when no other entry refers to it.
    Result forget(const QString& gameFolder, const QString& trackName);

private:
    using Record = QMap<QString, KeptTrack>;

    QString recordPath(const QString& gameFolder) const;
    Result load(const QString& gameFolder, Record& record) const;
    Result save(const QString& gameFolder, const Record& record);
    Result keepBytes(const QString& trackPath, const std::function<bool()>& keepGoing,
                     OriginalTrack& kept);
    bool isReferenced(const QString& sha256) const;
    void dropIfUnreferenced(const QString& sha256);

    QString m_root;
};
