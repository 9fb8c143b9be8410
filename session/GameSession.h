// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/TrackOperations.h"
#include "core/store/TrackPool.h"
#include "platform/Failure.h"
#include "platform/FileService.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AudioFileInspector;
struct AudioFileFacts;
class FileCopyService;
class JobProgress;
class OriginalsStore;

// The services the work on a game needs, whoever shows it.
struct GameServices {
    FileService& files;
    FileCopyService& copier;
    AudioFileInspector& inspector;
    OriginalsStore& originals;
};

// What a listed track is marked with besides its name.
enum class TrackMark {
    None,
    Replaced,    // holds Tessaroon's replacement
    Overwritten, // held one, until an update or another program wrote over it
};

// What settling a game's record found.
struct SettledGame {
    Result result;        // why the record could not be settled (the marks are then partial)
    bool adopted = false; // the record of this game before it was moved was taken over
    QMap<QString, TrackMark> marks; // the kept tracks that are marked, by name
    QMap<QString, int> pools;       // the tracks with a pool, and its songs

    QStringList marked(TrackMark mark) const;
};

// The use cases of one game folder, the same for the window and the command
// line: accepting the folder, listing and marking its tracks, replacing,
// restoring, re-applying and forgetting. Each front end words the outcomes
// (Texts) and shows them its own way. Replacing and restoring may run on a
// worker thread, like the TrackOperations they go through.
class GameSession {
public:
    explicit GameSession(const GameServices& services);

    // Accepts `given` as the game folder: it must hold the game, and tracks are
    // joined to it with the separator at its end. GameFolderEmpty or
    // NotGameFolder as Game::acceptFolder says; the session is then closed.
    Result open(const QString& given);
    // Goes on with a folder accepted before (the window keeps it between its
    // handlers); an empty one closes the session.
    void resume(const QString& acceptedFolder);
    bool isOpen() const { return !m_folder.isEmpty(); }
    const QString& folder() const { return m_folder; }
    const QString& musicFolder() const { return m_musicFolder; }
    // Where the game keeps the track of this name.
    QString trackPath(const QString& name) const { return track(name).path(); }

    // The game's tracks, in the order the window lists them, or as read.
    FileListing trackNames(ListingOrder order = ListingOrder::FileManager) const;

    // Brings the record in line with the tracks (see OriginalsStore::settle)
    // and says which tracks to mark.
    SettledGame settle();
    // What one track is marked with, from its entry as the record says it,
    // without settling the game: after work on that track alone.
    TrackMark markOf(const QString& trackName) const;

    // The track the user named, spelled as the game folder spells it, among
    // the game's tracks or the tracks with something kept. Nothing when there
    // is none; `alike` then lists names that differ only in letter case when
    // there are several to choose from. `unlooked` says why the names could
    // not be looked through, when they could not (the music folder cannot
    // be listed, the record cannot be read).
    enum class Among { GameTracks, KeptTracks };
    std::optional<QString> findTrack(const QString& given, Among among, QStringList& alike,
                                     Result& unlooked) const;

    using Restored = TrackOperations::Restored;

    Result replace(const QString& trackName, const QString& source, JobProgress& job,
                   const ReplaceOptions& options = {}, ReplaceReport* report = nullptr);
    // The format the track asks a song for (see TrackOperations::trackTarget).
    Result trackTarget(const QString& trackName, Mp3Target& target) const;
    // How `source` stands against the track (see TrackOperations::fitSong):
    // whether to ask the user before writing it as it is, and, handed on in
    // ReplaceOptions, what the replacement need not work out again.
    SongForTrack fitSong(const QString& trackName, const QString& source) const;
    Result restore(const QString& trackName, JobProgress& job, Restored& how,
                   bool overwrite = false);
    // Several names each track that failed or was left, with why.
    Result restoreAll(JobProgress& job, Restored& how, bool overwrite = false);
    Result reapply(JobProgress& job, int& count);
    Result forget(const QString& trackName);

    // What the file at `path` holds as audio: its length and tags.
    AudioFileFacts songFacts(const QString& path) const;
    // How long the game's own version of the track plays, in seconds.
    Result trackLength(const QString& trackName, double& seconds) const;
    // Brings each file into the store and adds it to the track's pool with
    // its settings (OriginalsStore::addToPool), the files read once, as
    // the progress shows; each must be music a replacement takes.
    struct PoolFile {
        QString path;
        PoolSong settings;
    };
    Result addToPool(const QString& trackName, const QList<PoolFile>& files, JobProgress& job);
    Result removeFromPool(const QString& trackName, const QString& sha256);
    Result notePoolPick(const QString& trackName, const QString& sha256);

    // What may be done now, as menus offer it. A record that cannot be read
    // offers nothing; doing it says why.
    bool canRestore(const QString& trackName) const;
    bool canRestoreAny() const;
    bool canReapply() const;
    bool canForget(const QString& trackName) const;

    // The file whose loudness is the game's own for the track (see
    // TrackOperations::gameLevelSource); the track itself when the record
    // cannot say.
    QString gameLevelSource(const QString& trackName) const;
    // The same for many tracks at once, in their order, reading the record
    // once: the window asks for every listed track whenever a tip changes.
    QStringList gameLevelSources(const QStringList& trackNames) const;

    // The bytes the store holds for this game (0 when it cannot say).
    qint64 keptBytes() const;
    // What the store keeps for this game's tracks, a track an entry.
    Result keptTracks(QList<KeptTrack>& kept) const;
    // Where the store keeps the bytes whose digest is `sha256`.
    QString keptFilePath(const QString& sha256) const;

    // Runs `work` on many of the game's tracks as one transaction on the
    // store (OriginalsStore::Batch): the record is written once, at the end,
    // not once or twice per track. What `work` says, or else why the record
    // could not be written.
    Result asOneTransaction(const std::function<Result()>& work);

private:
    GameTrack track(const QString& name) const { return {m_folder, m_musicFolder, name}; }

    GameServices m_services;
    TrackOperations m_operations;
    QString m_folder;
    QString m_musicFolder;
};
