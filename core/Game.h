// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Failure.h"
#include "platform/FileService.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// One track of an accepted game folder, with the names as they are on disk.
struct GameTrack {
    QString gameFolder;  // the accepted game folder, ending in the separator
    QString musicFolder; // its music folder, ending in the separator
    QString name;        // the track's file name

    QString path() const { return musicFolder + name; }
};

// What the game is made of and how its folder is recognised: the rules the
// window and the command line share.
namespace Game {

// The wildcard that matches the game's tracks and the user's songs.
inline const QString kMp3Wildcard = QStringLiteral("*.mp3");

// Whether `folder` holds the game's executable, spelled in any letter case.
bool holdsGame(FileService& files, const QString& folder);

// A folder the user gave, as the program works with it: a folder that holds
// the game, absolute, ending in the separator. GameFolderEmpty when nothing
// was given, NotGameFolder for anything that does not hold the game.
Result acceptFolder(FileService& files, const QString& given, QString& accepted);

// The name of the game's music folder. The game comes from a system that
// ignores letter case, so "Music" or "MUSIC" is the same folder; "music" when
// there is none yet.
QString musicFolderName(FileService& files, const QString& gameFolder);

// The game's music folder under `gameFolder` (which ends in the separator),
// ending in the separator.
QString musicFolderPath(FileService& files, const QString& gameFolder);

// The game's tracks, in `order`, and how many could not be listed because
// their names are not UTF-8.
FileListing trackNames(FileService& files, const QString& gameFolder,
                       ListingOrder order = ListingOrder::FileManager);

// `name` as spelled among `names`, as the game's own system would find it: the
// exact spelling, else the first that differs only in letter case in
// code-point order (the same tie-break as FileService::entryNameIgnoringCase).
// Nothing for a name with a path in it: a track is a file of the music folder,
// nothing above or beside it. Without an exact match, `alike` (when given)
// receives every name that differs only in letter case, so a caller can
// refuse to guess between them.
std::optional<QString> findTrack(const QStringList& names, const QString& name,
                                 QStringList* alike = nullptr);

// Finds many names among one folder's names, each as findTrack finds it, in
// constant time rather than by going through the folder for each.
class TrackNames {
public:
    explicit TrackNames(const QStringList& names);
    std::optional<QString> find(const QString& name, QStringList* alike = nullptr) const;

private:
    QSet<QString> m_exact;
    // By the name with its letter case folded, in the order given.
    QHash<QString, QStringList> m_folded;
};

// Whether the two paths name one file, however they are spelled.
bool sameFile(const QString& a, const QString& b);

} // namespace Game
