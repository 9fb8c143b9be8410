// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/store/RecordFile.h"

#include "platform/FileIdentity.h"

#include "platform/FolderFlush.h"

#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <algorithm>

namespace RecordFile {

Result readBytes(const QString& path, qint64 maxBytes, QByteArray& bytes, bool& found) {
    bytes.clear();
    found = false;
    QFile file;
    QString why;
    switch (OpenRegularFile(path, file, maxBytes, &why)) {
    case RegularFileOpen::Opened:
        break;
    case RegularFileOpen::Missing:
        return {};
    case RegularFileOpen::NotRegular:
        return {Failure::RecordDamaged, QStringLiteral("not a regular file"), path};
    case RegularFileOpen::TooLarge:
        return {Failure::RecordDamaged, QStringLiteral("too large"), path};
    case RegularFileOpen::Unreadable:
        return {Failure::RecordUnreadable, why, path};
    }
    // Asked for by its size, not the bound: a read makes a buffer of what it
    // is asked for, and a command may read every game's record. A file that
    // grew since it was opened is read on, up to one byte past the bound.
    bytes = file.read(std::min(file.size(), maxBytes) + 1);
    if (!file.atEnd() && bytes.size() <= maxBytes && file.error() == QFileDevice::NoError)
        bytes += file.read(maxBytes + 1 - bytes.size());
    if (bytes.size() > maxBytes)
        return {Failure::RecordDamaged, QStringLiteral("too large"), path};
    if (file.error() != QFileDevice::NoError)
        return {Failure::RecordUnreadable, file.errorString(), path};
    found = true;
    return {};
}

Result read(const QString& path, GameRecord& record) {
    record = {};
    QByteArray bytes;
    bool found = false;
    if (Result loaded = readBytes(path, kMaxBytes, bytes, found); !loaded.ok() || !found)
        return loaded;
    Result decoded = RecordCodec::decode(bytes, record);
    decoded.path = path;
    return decoded;
}

Result write(const QString& path, const GameRecord& record) {
    const QString folder = QFileInfo(path).absolutePath();
    if (record.tracks.isEmpty() && record.removed.isEmpty()) {
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            return {};
        if (!QFile::remove(path))
            return {Failure::StoreUnwritable, QStringLiteral("cannot remove"), path};
        // A forget that said it was done stays done.
        if (Result flushed = FlushFolder(folder); !flushed.ok())
            return {Failure::StoreUnwritable, flushed.detail, folder};
        return {};
    }
    if (Result made = MakeLastingFolder(folder); !made.ok())
        return made;
    const QByteArray bytes = RecordCodec::encode(record);
    // Unbuffered, so a write that does not fit fails here and commit() never
    // renames a short record over a whole one; commit() flushes it to disk
    // before the rename.
    // On Windows the record cannot be renamed over while another reader has it
    // open (the window reading its marks, another command line); such a read
    // takes moments, so the write is tried again for up to two seconds.
#ifdef Q_OS_WIN
    constexpr int kTries = 20;
#else
    constexpr int kTries = 1;
#endif
    for (int tried = 1;; ++tried) {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
            file.write(bytes) == bytes.size() && file.commit()) {
            // Lasting under its name before anything counts on it: a track is
            // written over only once the record naming its original is.
            if (Result flushed = FlushNamedFile(path); !flushed.ok())
                return flushed;
            if (Result flushed = FlushFolder(folder); !flushed.ok())
                return {Failure::StoreUnwritable, flushed.detail, folder};
            return {};
        }
        const bool full = file.error() == QFileDevice::ResourceError;
        file.cancelWriting();
        if (full || tried == kTries)
            return {full ? Failure::StoreFull : Failure::StoreUnwritable, file.errorString(), path};
        QThread::msleep(100);
    }
}

namespace {
// Writes `bytes` into the store's file at `path`, `into` an existing one as
// it is; anything but a regular file in its place is removed first.
bool writeInPlace(const QString& path, const QByteArray& bytes, QIODevice::OpenMode into) {
    const FileIdentity there = IdentityOf(path);
    const QFileInfo info(path);
    if (!there.valid && (info.exists() || info.isSymLink()) && !QFile::remove(path))
        return false;
    QFile file(path);
    const QIODevice::OpenMode mode = there.valid ? into : QIODevice::WriteOnly | QIODevice::NewOnly;
    return file.open(mode) && file.write(bytes) == bytes.size() && file.flush();
}
} // namespace

bool append(const QString& path, const QByteArray& bytes) {
    return writeInPlace(path, bytes, QIODevice::Append);
}

bool overwrite(const QString& path, const QByteArray& bytes) {
    return writeInPlace(path, bytes, QIODevice::WriteOnly | QIODevice::Truncate);
}

} // namespace RecordFile
