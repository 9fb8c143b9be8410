// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Failure.h"
#include "platform/FileCopyService.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

// A file's SHA-256 as lower-case hex, and how many bytes it had.
struct FileDigest {
    QString sha256;
    qint64 size = 0;
};

// Reads `path` once, hashing it and, when `copyTo` is given, writing every
// byte to it as well, so a copy holds exactly the bytes its digest names.
// Fails with TrackUnreadable for a read error, the write's failure for a
// write error (StoreFull for a full disk), Cancelled when `keepGoing` says
// stop between two chunks. With `patches`, the bytes hashed (and copied) are
// the file's bytes changed as they say.
Result HashFile(const QString& path, FileDigest& digest, QIODevice* copyTo = nullptr,
                const std::function<bool()>& keepGoing = {}, const BytePatches& patches = {});

// The same for a file opened already, reading at most `limit` bytes (a file
// that grew past it fails as TrackUnreadable "grew"); errors name `path`.
Result HashOpenFile(QIODevice& file, const QString& path, FileDigest& digest,
                    QIODevice* copyTo = nullptr, const std::function<bool()>& keepGoing = {},
                    const BytePatches& patches = {}, qint64 limit = -1);

// The SHA-256 of a file's bytes (changed by `patches`) as lower-case hex;
// fails as HashFile does.
Result Sha256OfFile(const QString& path, QString& sha256,
                    const std::function<bool()>& keepGoing = {}, const BytePatches& patches = {});

// The SHA-256 of `bytes` as lower-case hex.
QString Sha256OfBytes(const QByteArray& bytes);
