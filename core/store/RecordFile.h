// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/store/GameRecord.h"
#include "platform/Failure.h"

#include <QString>

// One game's record on disk. Read as input like any other file: only a
// regular file (never through a link, never a FIFO or device), only up to a
// bound, and only a whole record of a known format. Written whole to a new
// file, flushed, and renamed over the old one, so a failed write (a full
// disk, a file size limit) leaves the old record as it was.
namespace RecordFile {
// Larger than any record of a game's tracks could be.
constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

// The bytes of the store's file at `path`, read as above up to `maxBytes`;
// `found` is false, with success, when there is no file. RecordDamaged or
// RecordUnreadable, naming `path`, otherwise.
Result readBytes(const QString& path, qint64 maxBytes, QByteArray& bytes, bool& found);
// The record at `path` into `record`; an empty one, and success, when there
// is no file. RecordDamaged or RecordUnreadable, naming `path`, otherwise.
Result read(const QString& path, GameRecord& record);
// Writes `record` at `path`, or removes the file when it has no tracks.
Result write(const QString& path, const GameRecord& record);
// Appends `bytes` to the store's file at `path`, made when missing; anything
// but a regular file in its place is removed first, never written through.
// Not flushed: for what a power cut may lose, as what it says is found again
// another way. False when it could not.
bool append(const QString& path, const QByteArray& bytes);
// Writes `bytes` over what the store's file at `path` held, in place, as
// append does; a stop may leave it cut short.
bool overwrite(const QString& path, const QByteArray& bytes);
} // namespace RecordFile
