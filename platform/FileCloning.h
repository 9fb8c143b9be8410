// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class QFile;

// Ways to keep a file's bytes without copying them, where the file system
// allows.

// Gives the file at `from` a second name, `to` (a hard link). False where the
// two are on different file systems or the system refuses.
bool LinkFile(const QString& from, const QString& to);

// Fills `target` (open for writing, empty) with a clone of the blocks of the
// file at `source` (Btrfs, XFS), made in an instant and flushed. False where
// the file system cannot.
bool CloneFileInto(const QString& source, QFile& target);
