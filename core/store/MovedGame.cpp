// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/store/MovedGame.h"

#include "core/store/RecordFile.h"
#include "core/store/TrackReconciler.h"
#include "platform/FolderEntries.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <vector>

namespace {
// Which game folders of the records are surely still there, from a listing
// of each folder that holds many of them (a Steam library's common folder)
// rather than a look-up of every game's folder: a store of a thousand games
// looked a thousand paths up each time a game new to it was opened. Only a
// folder listed as one, not a link, counts: anything else is for the caller
// to look up. A folder with many more entries than games is not listed.
class FoldersThere {
public:
    explicit FoldersThere(const QMap<QString, QString>& folders) {
        QHash<QString, int> games;
        for (const QString& folder : folders)
            if (const QString parent = parentOf(folder); !parent.isEmpty())
                ++games[parent];
        for (auto it = games.cbegin(); it != games.cend(); ++it) {
            if (it.value() < kListedFrom)
                continue;
            std::vector<FolderEntry> entries;
            if (!ReadFolderEntries(it.key(), entries, qsizetype(it.value()) * kEntriesPerGame))
                continue;
            QSet<QString>& names = m_listed[it.key()];
            for (const FolderEntry& entry : entries)
                if (entry.kind == EntryKind::Folder)
                    names.insert(entry.name);
        }
    }

    bool surely(const QString& folder) const {
        const QString parent = parentOf(folder);
        const auto listed = m_listed.constFind(parent);
        return listed != m_listed.cend() && listed->contains(folder.mid(parent.size() + 1));
    }

private:
    // Fewer games than this in one folder are looked up one by one.
    static constexpr int kListedFrom = 8;
    static constexpr qsizetype kEntriesPerGame = 16;

    // The folder that holds `folder`; empty for one at the top of its
    // volume ("/games", "C:/Games"), which is looked up as it is.
    static QString parentOf(const QString& folder) {
        const qsizetype slash = folder.lastIndexOf(u'/');
        if (slash <= 0 || slash + 1 >= folder.size())
            return {};
        const QString parent = folder.left(slash);
        if (parent.endsWith(u':') || !parent.contains(u'/'))
            return {};
        return parent;
    }

    QHash<QString, QSet<QString>> m_listed;
};
} // namespace

std::optional<GameRecord> FindMovedRecord(const QString& recordsFolder, const QString& ownName,
                                          const QString& musicFolder,
                                          const QMap<QString, QString>& folders) {
    const FoldersThere there(folders);
    for (auto it = folders.begin(); it != folders.end(); ++it) {
        if (it.key() == ownName || it.value().isEmpty() || there.surely(it.value()) ||
            QFileInfo::exists(it.value()))
            continue;
        GameRecord other;
        if (!RecordFile::read(recordsFolder + u'/' + it.key(), other).ok() ||
            other.tracks.isEmpty() || other.gameFolder.isEmpty() ||
            QFileInfo::exists(other.gameFolder))
            continue;
        int matched = 0;
        bool all = true;
        for (const KeptTrack& kept : other.tracks) {
            if (!kept.hasReplacement())
                continue;
            if (ReconcileTrack(kept, musicFolder + kept.trackName).holds != TrackHolds::Written) {
                all = false;
                break;
            }
            ++matched;
        }
        if (!all || matched == 0)
            continue;
        for (KeptTrack& kept : other.tracks)
            kept.written = {};
        return other;
    }
    return std::nullopt;
}
