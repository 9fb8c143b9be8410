// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Failure.h"

#include <QDateTime>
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
    QDateTime modified; // of a regular file, when it was read
};

// Reads what `path` is now, hashing a regular file. TrackUnreadable for
// something that is neither a file nor a link or cannot be read; Cancelled
// when `keepGoing` said stop.
Result ReadTrackState(const QString& path, TrackState& state,
                      const std::function<bool()>& keepGoing = {});

struct KeptTrack;

// Whether a track that holds `now` holds what the store knows for it: a kept
// original, what Tessaroon last wrote, or what a replacement under way (or
// one stopped by a crash before its record was updated) was writing.
bool IsOurs(const TrackContent& now, const KeptTrack& kept);
