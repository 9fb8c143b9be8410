// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/FileDigest.h"
#include "core/store/DiscardedFiles.h"
#include "core/store/TrackState.h"
#include "platform/Failure.h"
#include "platform/FileIdentity.h"

#include <QString>
#include <QStringList>

class QFile;

#include <functional>

// A song's bytes brought into the store before they replace a track, under a
// name of their own until KeptFiles::adopt names them by their digest; removed
// again unless adopted.
class IncomingSong {
public:
    IncomingSong() = default;
    ~IncomingSong();
    IncomingSong(const IncomingSong&) = delete;
    IncomingSong& operator=(const IncomingSong&) = delete;

    const FileDigest& digest() const { return m_digest; }
    // Where its bytes are until adopted; empty when the store could not take them.
    const QString& path() const { return m_path; }
    // Whether the store holds a copy: StoreFull or StoreUnwritable when not.
    const Result& stored() const { return m_stored; }

private:
    friend class KeptFiles;
    QString m_path;
    FileDigest m_digest;
    Result m_stored;
    bool m_flushed = false;
};

// The kept bytes of tracks, one file per content, named by its SHA-256, so
// that games and tracks with the same original share one file. A kept file is
// whole on disk under its name or not there at all.
class KeptFiles {
public:
    // Files no longer needed go through `discarded`, a folder of their own
    // beside `folder`.
    KeptFiles(QString folder, QString discarded);

    const QString& folder() const { return m_folder; }
    QString pathOf(const QString& sha256) const;

    // Keeps what the regular file at `trackPath` holds and says what that is.
    // Without copying where the file system allows: a hard link when the
    // store and the track share a file system (the replacement's rename then
    // leaves the original's bytes to the store alone), else a clone of its
    // blocks, else a copy, hashed as it is written. `probed` is what the track
    // held when it was last read: a link to the same unchanged file is not
    // read again.
    // `mayLink` false keeps a file of its own (a clone or a copy): for bytes
    // that stay in the game under that name, which an update might write into.
    Result keep(const QString& trackPath, const TrackState& probed,
                const std::function<bool()>& keepGoing, TrackContent& kept, bool mayLink = true);

    // Brings the song at `source` into the store and hashes it, so the song a
    // replacement writes is kept without reading it, or the written track,
    // again: a copy made by the kernel (or a clone) while the song is hashed
    // on another thread, or, with `patches`, one pass that changes, hashes and
    // writes it. `before` is the song's identity when the replacement began:
    // whatever reads it meanwhile, a song that is not that file all along is
    // SourceChanged. `keepGoing` gets the bytes hashed so far after every chunk.
    // The result is the song's: SourceUnreadable, SourceChanged (rewritten,
    // replaced or removed while it was read) or Cancelled; on success its
    // digest is known, and the song's `stored()` says whether the store could
    // take a copy (StoreFull or StoreUnwritable when not). The copy is on its
    // way to the disk; flushSong waits for the rest. Needs no lock: no sweep
    // takes a young file of this kind.
    Result bringInSong(const QString& source, const FileIdentity& before,
                       const BytePatches& patches,
                       const std::function<bool(qint64 read)>& keepGoing, IncomingSong& song);
    Result flushSong(IncomingSong& song);

    // Names the song's bytes by their digest (flushed first, if they were
    // not), in place of whatever had that name (the same bytes, or a damaged
    // copy of them). The caller holds the store's lock.
    Result adopt(IncomingSong& song, TrackContent& kept);

    // The digests of every kept file.
    QStringList digests() const;

    // Removes a kept file: at once from the store, its blocks freed in the
    // background. The caller holds the store's lock and knows that no record
    // names it. StoreUnwritable when it is still there.
    Result drop(const QString& sha256);
    // Frees what an earlier process discarded but did not free.
    void sweepDiscarded() { m_discarded.sweep(); }
    // Removes what a process stopped halfway through keeping a file or
    // bringing in a song left. Under the store's lock, with the sweep: it
    // reads the whole folder of kept files, which every keep did before
    // (a pack of a thousand songs read it a thousand times, and a store of
    // a thousand games made every replacement read a thousand names).
    void removeLeftovers();

private:
    // The parts of bringInSong: the file the song is brought into, forgetting
    // it, and bringing the bytes in with patches or without.
    void openIncoming(IncomingSong& song, QFile& out) const;
    static void forgetIncoming(IncomingSong& song, QFile& out, const Result& why);
    static Result bringInPatched(QFile& in, const QString& source, const FileIdentity& before,
                                 const BytePatches& patches,
                                 const std::function<bool(qint64)>& keepGoing, IncomingSong& song,
                                 QFile& out);
    Result bringInCopied(QFile& in, const QString& source, const FileIdentity& before,
                         const std::function<bool(qint64)>& keepGoing, IncomingSong& song,
                         QFile& out) const;
    Result bringIn(const QString& trackPath, const TrackState& probed, const QString& incoming,
                   const std::function<bool()>& keepGoing, FileDigest& digest, bool mayLink);

    QString m_folder;
    DiscardedFiles m_discarded;
};
