// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Failure.h"

#include <QtGlobal>

#include <functional>

class QFile;

// Copies the bytes of `in` (open for reading, at its start) into `out` (open
// for writing, empty) and starts writing them to the disk as it goes. On
// Linux the kernel moves the bytes (copy_file_range, else sendfile), which
// is several times faster than reading them into the program and writing
// them out again; elsewhere, or where neither call works between the two
// files, they are read and written in chunks.
// Never more than `limit` bytes: a file that has more grew while it was
// copied (SourceChanged, "grew"). `keepGoing` gets the bytes copied so far
// after every chunk. SourceUnreadable for a failed read, DiskFull for a full
// disk, quota or size limit, WriteFailed for another failed write (both
// naming `out`), Cancelled.
Result CopyContents(QFile& in, QFile& out, qint64 limit,
                    const std::function<bool(qint64 copied)>& keepGoing = {});
