// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/SongEdit.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// One song of a track's pool: its bytes, kept in the store by their digest
// (so the file it came from may go), and how it is written when picked.
struct PoolSong {
    QString sha256;
    qint64 size = 0;
    QString name = {}; // the file's name when it was added, to tell songs apart
    SongEdit edit = {};
    bool matchLoudness = false;
    bool fitFormat = false; // encoded anew where its MP3 format is not the track's
    QDateTime addedAt = {}; // UTC
    bool operator==(const PoolSong&) const = default;
};

// One song written over the track from its pool, and when.
struct PoolPick {
    QString sha256;
    QDateTime at = {}; // UTC
    bool operator==(const PoolPick&) const = default;
};

// The songs a track takes turns with, a different one at every shuffle, and
// the last picks.
struct TrackPool {
    QList<PoolSong> songs;
    QList<PoolPick> picks; // oldest first, at most kMostPicks

    // A record holds at most this many songs a pool (each a few hundred
    // bytes of JSON), and remembers this many picks.
    static constexpr qsizetype kMostSongs = 500;
    static constexpr qsizetype kMostPicks = 20;

    bool isEmpty() const { return songs.isEmpty(); }
    bool operator==(const TrackPool&) const = default;
    // The kept files the pool holds on to.
    QSet<QString> digests() const;
    // The song of that digest, if the pool holds it.
    const PoolSong* song(const QString& sha256) const;
    // The song written last from the pool, if any was.
    QString lastPicked() const { return picks.isEmpty() ? QString() : picks.last().sha256; }

    // Adds the song, or where the pool holds those bytes already, takes its
    // edit and options in place of the old ones. False when the pool is full.
    bool add(const PoolSong& song);
    // Removes the song of that digest; false when the pool does not hold it.
    bool remove(const QString& sha256);
    // Notes a pick, forgetting the oldest beyond kMostPicks.
    void notePick(const QString& sha256, const QDateTime& at);

    // The index of the song to write next: any song but the one just
    // written (unless it is the only one), `random(n)` choosing among the n
    // left (a number below n). Nothing for an empty pool.
    std::optional<qsizetype> nextPick(const std::function<quint32(quint32)>& random) const;

    // Both pools in one: the songs of `older` first, each once (the newer
    // pool's settings for a song both hold), and both pools' picks by time.
    static TrackPool merged(const TrackPool& older, const TrackPool& newer);
};
