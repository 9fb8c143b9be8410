// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class QFile;

// How opening a file of the program's own store for reading went. Those files
// are input like any other: a sync tool, another program or a disk error may
// have put a link, a FIFO, a device or a folder in a file's place.
enum class RegularFileOpen {
    Opened,
    Missing,    // nothing of that name
    NotRegular, // a link, FIFO, socket, device or folder: never opened, so never waited on
    TooLarge,   // larger than the caller reads
    Unreadable, // there, but the system refused to read it
};

// Opens the regular file at `path` for reading into `file`, without following
// a link in its place and without blocking on anything that is not a plain
// file, and only when it holds at most `maxSize` bytes. `why` receives the
// system's words when it is Unreadable.
RegularFileOpen OpenRegularFile(const QString& path, QFile& file, qint64 maxSize,
                                QString* why = nullptr);
