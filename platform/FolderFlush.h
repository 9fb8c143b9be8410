// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Failure.h"

#include <QString>

// The order of flushes that keeps a power cut from costing a track or an
// original, on every file system players use. What survives a cut is what
// the disk was told to keep; file systems differ in what one flush carries:
// ext4 and XFS keep a file's data with its name once its folder is flushed,
// but btrfs's log does not, for a file flushed while it had another name (or
// none) and then renamed or linked. So every file the program makes lasting
// goes through the same three steps:
//   1. its bytes are written under a temporary name (or none, O_TMPFILE)
//      and flushed;
//   2. it gets its final name (a rename, a link, or a clone renamed);
//   3. it is flushed again under that name (FlushNamedFile), then its
//      folder (FlushFolder), and every folder made on the way to it
//      (MakeLastingFolder).
// Only a file through all three counts: a record names a kept file only once
// the kept file is; a track is written over only once its original is kept
// that way and the record naming it is too, in its own folder; a removal a
// command reports (forgetting a track) has its folder flushed. On Windows the
// same steps use FlushFileBuffers through the file's handle after its rename
// (which flushes the name with it); NTFS journals its folders itself, and a
// folder cannot be opened for flushing.

// Makes the names just created or renamed in `folder` lasting, so a power cut
// after a rename cannot bring the old name back. On Windows a rename is
// recorded by the file system's own journal and a folder cannot be opened for
// flushing, so there is nothing to do there. WriteFailed when the folder
// cannot be opened or the system reports an error writing it.
Result FlushFolder(const QString& folder);

// Makes the bytes written to the file at `path` lasting (through a handle of
// its own: the file may have been written and closed by another). StoreUnwritable
// naming `path` when the system refuses.
Result FlushFile(const QString& path);

// Step 3 for a file that got its final name: its bytes and its metadata,
// the name included, through a handle opened under that name.
// StoreUnwritable (StoreFull for a full disk) naming `path` when refused.
Result FlushNamedFile(const QString& path);

// Makes `folder` and the folders above it that do not exist yet, each made
// lasting in its parent. StoreUnwritable naming the folder that could not be
// made or flushed.
Result MakeLastingFolder(const QString& folder);
