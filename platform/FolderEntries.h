// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <vector>

// What an entry of a folder is, as the folder's own listing says, without
// looking at the entry itself. A link (or an entry the file system does not
// say the kind of) is for the caller to look at.
enum class EntryKind { File, Folder, Link, Other };

struct FolderEntry {
    QString name;
    EntryKind kind = EntryKind::Other;
};

// Every entry of `folder` but "." and "..", in no order, as the system lists
// them: for folders of thousands (a store of a thousand games, a Steam
// library), where QDirIterator makes a file information for each entry and
// costs several times the read. A name that is not valid UTF-8 is left out:
// no name the program spells can be it. False when the folder cannot be read,
// or holds more than `atMost` entries where that is given (then `entries` is
// empty): a caller that only saves time by listing stops where it would not.
bool ReadFolderEntries(const QString& folder, std::vector<FolderEntry>& entries,
                       qsizetype atMost = -1);
