// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/store/GameRecord.h"

#include <QMap>
#include <QString>

#include <optional>

// A record whose game folder is gone, and whose every replaced track is in
// this folder under the same name holding what Tessaroon wrote there, belongs
// to this game: the folder was moved or renamed (a Steam library moved to
// another disk), or copied before that. This folder gets a record of its own
// like it; the old one stays until forgotten, so a copy and the moved folder
// can both be restored.
//
// The record such a folder, whose tracks are in `musicFolder`, may take as
// its own, from those in `recordsFolder` (`folders`: the game folder of each,
// by its file's name, RecordIndex's; `ownName`, this folder's own record,
// is left out), with the written files' identities cleared: they are another
// folder's, read once here. None when no record is such.
std::optional<GameRecord> FindMovedRecord(const QString& recordsFolder, const QString& ownName,
                                          const QString& musicFolder,
                                          const QMap<QString, QString>& folders);
