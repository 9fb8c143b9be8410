// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/store/OriginalsStore.h"

#include <QtTest>

#include <optional>

// The store's queries for tests that expect them to succeed: a record that
// cannot be read fails the test instead of reading as "nothing kept".
inline QList<KeptTrack> KeptTracksOf(const OriginalsStore& store, const QString& gameFolder) {
    QList<KeptTrack> tracks;
    if (const Result read = store.keptTracks(gameFolder, tracks); !read.ok())
        QTest::qFail(qPrintable(QStringLiteral("the record cannot be read: ") + read.detail),
                     __FILE__, __LINE__);
    return tracks;
}

inline std::optional<KeptTrack> KeptTrackOf(const OriginalsStore& store, const QString& gameFolder,
                                            const QString& trackName) {
    std::optional<KeptTrack> kept;
    if (const Result read = store.keptTrack(gameFolder, trackName, kept); !read.ok())
        QTest::qFail(qPrintable(QStringLiteral("the record cannot be read: ") + read.detail),
                     __FILE__, __LINE__);
    return kept;
}
