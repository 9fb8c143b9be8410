// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/store/TrackPool.h"

#include <algorithm>

// Keeps a track's songs and its recent picks within their limits. The two lists are tied only by
// digest: a pick may name a song that has since been removed. add looks a song up by digest before
// appending, which keeps digests unique, and nextPick relies on that.
QSet<QString> TrackPool::digests() const {
    QSet<QString> all;
    for (const PoolSong& song : songs)
        all.insert(song.sha256);
    return all;
}

const PoolSong* TrackPool::song(const QString& sha256) const {
    for (const PoolSong& song : songs)
        if (song.sha256 == sha256)
            return &song;
    return nullptr;
}

bool TrackPool::add(const PoolSong& song) {
    for (PoolSong& held : songs) {
        if (held.sha256 == song.sha256) {
            // A song already held keeps its place and its first added time; everything else comes
            // from the new one.
            const QDateTime added = held.addedAt;
            held = song;
            held.addedAt = added;
            return true;
        }
    }
    // Reached only for a digest not held yet, so a full pool still accepts new settings for its
    // own songs.
    if (songs.size() >= kMostSongs)
        return false;
    songs << song;
    return true;
}

bool TrackPool::remove(const QString& sha256) {
    return songs.removeIf([&sha256](const PoolSong& song) { return song.sha256 == sha256; }) > 0;
}

void TrackPool::notePick(const QString& sha256, const QDateTime& at) {
    picks << PoolPick{sha256, at};
    if (picks.size() > kMostPicks)
        picks.remove(0, picks.size() - kMostPicks);
}

std::optional<qsizetype> TrackPool::nextPick(const std::function<quint32(quint32)>& random) const {
    if (songs.isEmpty())
        return std::nullopt;
    if (songs.size() == 1)
        return 0;
    QList<qsizetype> others;
    const QString last = lastPicked();
    // With two or more songs of distinct digests, at least one is left here. For songs A, B, C
    // with B picked last, others is 0 and 2, so n is 2 and an answer of 1 gives index 2.
    for (qsizetype i = 0; i < songs.size(); ++i)
        if (songs[i].sha256 != last)
            others << i;
    const quint32 n = quint32(others.size());
    // A random source that answers out of range gets the first, not a
    // read past the end.
    const quint32 chosen = random(n);
    return others[chosen < n ? chosen : 0];
}

TrackPool TrackPool::merged(const TrackPool& older, const TrackPool& newer) {
    TrackPool pool = older;
    for (const PoolSong& song : newer.songs)
        pool.add(song);
    QList<PoolPick> picks = older.picks;
    for (const PoolPick& pick : newer.picks)
        if (!picks.contains(pick))
            picks << pick;
    // notePick drops from the front, so the picks must be in time order first: 15 and 15 different
    // ones leave the latest 20.
    std::stable_sort(picks.begin(), picks.end(),
                     [](const PoolPick& a, const PoolPick& b) { return a.at < b.at; });
    pool.picks.clear();
    for (const PoolPick& pick : picks)
        pool.notePick(pick.sha256, pick.at);
    return pool;
}
