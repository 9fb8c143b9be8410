// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/FileDigest.h"
#include "core/store/TrackState.h"
#include "platform/Failure.h"

#include <QString>
#include <QStringList>

#include <functional>

// The kept bytes of tracks, one file per content, named by its SHA-256, so
// that games and tracks with the same original share one file. A kept file is
// whole on disk under its name or not there at all.
class KeptFiles {
public:
    explicit KeptFiles(QString folder);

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

    // The digests of every kept file.
    QStringList digests() const;

    // Removes a kept file. The caller holds the store's lock and knows that no
    // record names it. StoreUnwritable when it is still there.
    Result drop(const QString& sha256);

private:
    Result bringIn(const QString& trackPath, const TrackState& probed, const QString& incoming,
                   const std::function<bool()>& keepGoing, FileDigest& digest, bool mayLink);

    QString m_folder;
};
