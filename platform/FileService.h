// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Failure.h"

#include <QString>
#include <QStringList>

// The files of one folder that match a wildcard.
struct FileListing {
    QStringList names;
    // Matching files whose names are not valid UTF-8: a QString cannot carry
    // them, so they are counted instead of listed.
    int unlistable = 0;
    // FolderUnlistable when the folder exists but could not be read through
    // (the names are then not all there is); a folder that does not exist
    // holds no files, which is no failure.
    Result result;
};

// The order of a listing: as a file manager shows it, for what the user
// reads, or as the folder gives it, for finding names, where putting a
// folder of thousands in order would cost more than reading it.
enum class ListingOrder { FileManager, AsRead };

// File-system commands the handlers call.
class FileService {
public:
    virtual ~FileService() = default;

    // True when `path` names a regular file, or a link to one.
    virtual bool fileExists(const QString& path) = 0;

    // The name under which `folder` holds an entry called `name` when letter
    // case is ignored, as the game's own system does. The exact spelling wins
    // when several entries match; the empty text when none does.
    virtual QString entryNameIgnoringCase(const QString& folder, const QString& name) = 0;

    // The regular files (or links to them) of `folder` whose names match
    // `wildcard` (such as "*.mp3", or several joined by ';') in any letter case, hidden ones left
    // out, in `order`. Nothing for a folder that does not exist.
    virtual FileListing listFiles(const QString& folder, const QString& wildcard,
                                  ListingOrder order) = 0;
};
