// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Failure.h"
#include "platform/FileIdentity.h"

#include <QString>

#include <functional>

// What a track holds: its bytes' digest and size, or, for a symbolic link,
// the link's own text.
struct TrackContent {
    QString sha256; // empty for a link
    qint64 size = 0;
    QString linkTarget;

    bool isLink() const { return !linkTarget.isEmpty(); }
};

// Whether two contents are the same bytes (or the same link).
bool SameContent(const TrackContent& a, const TrackContent& b);

// What a track file is now.
struct TrackState {
    bool exists = false;
    TrackContent content;
    FileIdentity identity; // of a regular file, as it was while it was read
};

// Reads what `path` is now, hashing a regular file. TrackUnreadable for
// something that is neither a file nor a link, cannot be read, or changed
// while it was read; Cancelled when `keepGoing` said stop.
Result ReadTrackState(const QString& path, TrackState& state,
                      const std::function<bool()>& keepGoing = {});

// Whether the kept file at `path` holds `content`: a regular file (not a link
// or anything else in its place), of the content's size, then of its digest.
// Read no further than that size, so a damaged store never makes it read on
// and on. KeptFileDamaged naming `path` when it does not.
Result CheckKeptFile(const QString& path, const TrackContent& content,
                     const std::function<bool()>& keepGoing = {});
