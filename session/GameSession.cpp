// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/GameSession.h"

#include "core/BackgroundJob.h"
#include "core/Game.h"
#include "core/SongFitting.h"
#include "core/store/OriginalsStore.h"
#include "core/store/TrackReconciler.h"
#include "platform/AudioFileInspector.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <memory>
#include <vector>

// Runs the work on one game folder by combining the folder, its music folder and a track's name
// and handing them to the services that do it. open or resume sets both paths, and an empty folder
// is what marks the session as closed. Replacing, restoring and fitting go through
// TrackOperations, while pools and forgetting go straight to OriginalsStore. Questions about the
// present state read the record afresh, so no answer is held for a later call. Work on many tracks
// is wrapped in asOneTransaction.
QStringList SettledGame::marked(TrackMark mark) const {
    QStringList names;
    for (auto it = marks.begin(); it != marks.end(); ++it)
        if (it.value() == mark)
            names << it.key();
    return names;
}

// GameServices holds references, so the copy kept here shares the caller's services and they must
// outlive the session. TrackOperations is given the same copier, inspector and store.
GameSession::GameSession(const GameServices& services)
    : m_services(services), m_operations(services.copier, services.inspector, services.originals) {}

Result GameSession::open(const QString& given) {
    QString accepted;
    const Result check = Game::acceptFolder(m_services.files, given, accepted);
    // A refused folder is passed on as an empty one, which clears both paths, so a session that
    // was open before does not go on with its old folder.
    resume(check.ok() ? accepted : QString());
    return check;
}

void GameSession::resume(const QString& acceptedFolder) {
    m_folder = acceptedFolder;
    // Set together with the folder, because tracks are addressed by putting a name straight after
    // this path. A value left from another folder would point into the wrong game.
    m_musicFolder =
        m_folder.isEmpty() ? QString() : Game::musicFolderPath(m_services.files, m_folder);
}

FileListing GameSession::trackNames(ListingOrder order) const {
    if (!isOpen())
        return {};
    return Game::trackNames(m_services.files, m_folder, order);
}

namespace {
// Written is tested first, so a track that still holds the replacement is not marked as
// overwritten. The other states are left to ReplacementOverwritten, which is told whether the
// record has a replacement.
TrackMark MarkOf(TrackHolds holds, bool hasReplacement) {
    if (holds == TrackHolds::Written)
        return TrackMark::Replaced;
    return ReplacementOverwritten(hasReplacement, holds) ? TrackMark::Overwritten : TrackMark::None;
}
} // namespace

SettledGame GameSession::settle() {
    SettledGame settled;
    if (!isOpen())
        return settled;
    QList<OriginalsStore::KeptTrackNow> kept;
    settled.result = m_services.originals.settle(m_folder, m_musicFolder, kept, settled.adopted);
    // Runs even when settling failed, so the entries the store did deliver are still marked.
    for (const OriginalsStore::KeptTrackNow& track : kept) {
        // Only tracks with something to show get an entry: a name missing from `marks` stands for
        // TrackMark::None, and one missing from `pools` for a pool without songs.
        if (const TrackMark mark = MarkOf(track.holds, track.hasReplacement);
            mark != TrackMark::None)
            settled.marks.insert(track.trackName, mark);
        if (track.poolSongs > 0)
            settled.pools.insert(track.trackName, track.poolSongs);
    }
    return settled;
}

TrackMark GameSession::markOf(const QString& trackName) const {
    std::optional<KeptTrack> kept;
    // The order matters: a closed session does not ask the store, and `kept` is looked at only
    // after a read that succeeded. A failed read and a track without an entry both come out as
    // None.
    if (!isOpen() || !m_services.originals.keptTrack(m_folder, trackName, kept).ok() || !kept)
        return TrackMark::None;
    return MarkOf(ReconcileTrack(*kept, trackPath(trackName)).holds, kept->hasReplacement());
}

std::optional<QString> GameSession::findTrack(const QString& given, Among among, QStringList& alike,
                                              Result& unlooked) const {
    // Both outputs are reset first, so a caller may reuse its variables without seeing an earlier
    // lookup's names or failure.
    alike.clear();
    unlooked = {};
    QStringList names;
    if (among == Among::GameTracks) {
        FileListing listing = trackNames(ListingOrder::AsRead);
        unlooked = listing.result;
        names = std::move(listing.names);
    } else {
        QList<KeptTrack> kept;
        unlooked = m_services.originals.keptTracks(m_folder, kept);
        for (const KeptTrack& track : kept)
            names << track.trackName;
    }
    if (!unlooked.ok())
        return std::nullopt;
    const std::optional<QString> found = Game::findTrack(names, given, &alike);
    // One of several that differ only in letter case is no choice the user made.
    if (found && alike.size() > 1)
        return std::nullopt;
    // With this, no track but a filled `alike` means that there are several to choose from, and no
    // track with an empty `alike` means that there is none.
    if (!found)
        alike.clear();
    return found;
}

Result GameSession::replace(const QString& trackName, const QString& source, JobProgress& job,
                            const ReplaceOptions& options, ReplaceReport* report) {
    return m_operations.replace(track(trackName), source, job, options, report);
}

Result GameSession::trackTarget(const QString& trackName, Mp3Target& target) const {
    return m_operations.trackTarget(track(trackName), target);
}

SongForTrack GameSession::fitSong(const QString& trackName, const QString& source) const {
    return m_operations.fitSong(track(trackName), source);
}

Result GameSession::restore(const QString& trackName, JobProgress& job, Restored& how,
                            bool overwrite) {
    return m_operations.restore(track(trackName), job, how, overwrite);
}

Result GameSession::asOneTransaction(const std::function<Result()>& work) {
    OriginalsStore::Batch batch(m_services.originals, m_folder);
    const Result done = work();
    // Ended whatever `work` returned, so the tracks finished before a failure or a stop still get
    // into the record.
    const Result written = batch.end();
    // The failure of the work itself goes first; one from writing the record shows only when the
    // work went well.
    return done.ok() ? written : done;
}

Result GameSession::restoreAll(JobProgress& job, Restored& how, bool overwrite) {
    return asOneTransaction(
        [&] { return m_operations.restoreAll(m_folder, m_musicFolder, job, how, overwrite); });
}

Result GameSession::reapply(JobProgress& job, int& count) {
    return asOneTransaction(
        [&] { return m_operations.reapplyAll(m_folder, m_musicFolder, job, count); });
}

Result GameSession::keptTracks(QList<KeptTrack>& kept) const {
    return m_services.originals.keptTracks(m_folder, kept);
}

QString GameSession::keptFilePath(const QString& sha256) const {
    return m_services.originals.keptFilePath(sha256);
}

Result GameSession::forget(const QString& trackName) {
    return m_services.originals.forget(m_folder, trackName);
}

AudioFileFacts GameSession::songFacts(const QString& path) const {
    return m_services.inspector.inspect(path);
}

Result GameSession::trackLength(const QString& trackName, double& seconds) const {
    return m_operations.trackLength(track(trackName), seconds);
}

Result GameSession::addToPool(const QString& trackName, const QList<PoolFile>& files,
                              JobProgress& job) {
    // Owns the songs while `additions` holds plain pointers to them. Each song has its own
    // allocation, so the pointers stay good as the vector grows, and the vector must live until
    // the store's addToPool returns.
    std::vector<std::unique_ptr<IncomingSong>> songs;
    QList<OriginalsStore::PoolAddition> additions;
    qint64 total = 0;
    // Each file counts as at least 1, so empty files still move the bar. Files of 0 and 500 bytes
    // give a total of 501, and the second one starts at 1.
    for (const PoolFile& file : files)
        total += std::max<qint64>(1, QFileInfo(file.path).size());
    qint64 before = 0;
    const CopyProgressRoutine bar = job.copyRoutine();
    for (const PoolFile& file : files) {
        // Checked before the file is brought in, so an unsuitable song is refused without being
        // copied to the store.
        const SongForTrack fit = fitSong(trackName, file.path);
        if (Result unusable = TrackOperations::checkSong(fit, file.path, file.settings.edit);
            !unusable.ok())
            return unusable;
        auto song = std::make_unique<IncomingSong>();
        const Result brought = m_services.originals.bringInSong(
            file.path, IdentityOf(file.path, true), {},
            [&](qint64 read) { return bar(total, before + read) == Progress::Continue; }, *song);
        if (!brought.ok())
            return brought;
        if (!song->stored().ok())
            return song->stored();
        // Flushed here, before the pool's entry that names the song is made at the end.
        if (Result flushed = m_services.originals.flushSong(*song); !flushed.ok())
            return flushed;
        before += std::max<qint64>(1, QFileInfo(file.path).size());
        PoolSong settings = file.settings;
        if (settings.name.isEmpty())
            settings.name = QFileInfo(file.path).fileName();
        // The pointer is taken before the move on the next line, which leaves `song` empty.
        additions.append({song.get(), settings});
        songs.push_back(std::move(song));
    }
    // Reached only when all the files are in. A failure or a stop on the way returns earlier, and
    // the track's pool is then as it was.
    return m_services.originals.addToPool(m_folder, trackName, trackPath(trackName), additions,
                                          job.keepGoing());
}

Result GameSession::removeFromPool(const QString& trackName, const QString& sha256) {
    return m_services.originals.removeFromPool(m_folder, trackName, trackPath(trackName), sha256);
}

Result GameSession::notePoolPick(const QString& trackName, const QString& sha256) {
    return m_services.originals.notePoolPick(m_folder, trackName, sha256);
}

// A track restored already keeps its older versions until they are forgotten:
// nothing of Tessaroon's is there to take back, only to forget.
bool GameSession::canRestore(const QString& trackName) const {
    std::optional<KeptTrack> kept;
    // The cheap tests come first, so the record is not read for a closed session or an empty name,
    // and `kept` is tested before it is dereferenced.
    return isOpen() && !trackName.isEmpty() &&
           m_services.originals.keptTrack(m_folder, trackName, kept).ok() && kept &&
           kept->hasReplacement();
}

bool GameSession::canRestoreAny() const {
    QList<KeptTrack> kept;
    if (!isOpen() || !m_services.originals.keptTracks(m_folder, kept).ok())
        return false;
    return std::any_of(kept.begin(), kept.end(),
                       [](const KeptTrack& track) { return track.hasReplacement(); });
}

bool GameSession::canReapply() const {
    QList<KeptTrack> kept;
    if (!isOpen() || !m_services.originals.keptTracks(m_folder, kept).ok())
        return false;
    // Tracks without a replacement drop out before ReconcileTrack is asked about their file, and
    // the search ends at the first track that qualifies.
    return std::any_of(kept.begin(), kept.end(), [this](const KeptTrack& track) {
        return track.hasReplacement() &&
               ReplacementOverwritten(true,
                                      ReconcileTrack(track, m_musicFolder + track.trackName).holds);
    });
}

bool GameSession::canForget(const QString& trackName) const {
    std::optional<KeptTrack> kept;
    return isOpen() && !trackName.isEmpty() &&
           m_services.originals.keptTrack(m_folder, trackName, kept).ok() && kept.has_value();
}

QString GameSession::gameLevelSource(const QString& trackName) const {
    // A closed session gives an empty list, and value(0) then gives an empty path instead of
    // reading past its end.
    return gameLevelSources({trackName}).value(0);
}

QStringList GameSession::gameLevelSources(const QStringList& trackNames) const {
    QStringList paths;
    if (!isOpen())
        return paths;
    // Only tracks with a kept original can stand for anything but themselves;
    // those few are looked at, the rest cost nothing.
    // A record that cannot be read leaves each track standing for itself,
    // as the caller was promised.
    QList<KeptTrack> kept;
    const Result read = m_services.originals.keptTracks(m_folder, kept);
    Q_UNUSED(read);
    QHash<QString, QString> keptSources;
    for (const KeptTrack& entry : kept)
        if (entry.hasReplacement())
            keptSources.insert(entry.trackName,
                               m_operations.gameLevelSource(track(entry.trackName), entry));
    paths.reserve(trackNames.size());
    // Each name gets one path, so the result lines up with `trackNames`. If only B of A and B has
    // a replacement, A gives its own path and B the one TrackOperations chose.
    for (const QString& name : trackNames)
        paths << keptSources.value(name, m_musicFolder + name);
    return paths;
}

qint64 GameSession::keptBytes() const {
    qint64 bytes = 0;
    // 0 when the record cannot be read: the size is a note beside the
    // listing, and the listing's own commands say what is wrong.
    if (isOpen() && !m_services.originals.keptBytes(m_folder, bytes).ok())
        bytes = 0;
    return bytes;
}
