// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Failure.h"

#include <QString>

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
