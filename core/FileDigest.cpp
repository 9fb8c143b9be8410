// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/FileDigest.h"

#include "platform/Sha256.h"

#include <QFile>
#include <QFileDevice>

namespace {
constexpr qint64 kChunk = 4 * 1024 * 1024;
}

Result HashFile(const QString& path, FileDigest& digest, QIODevice* copyTo,
                const std::function<bool()>& keepGoing, const BytePatches& patches) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {Failure::TrackUnreadable, file.errorString(), path};
    return HashOpenFile(file, path, digest, copyTo, keepGoing, patches);
}

Result HashOpenFile(QIODevice& file, const QString& path, FileDigest& digest, QIODevice* copyTo,
                    const std::function<bool()>& keepGoing, const BytePatches& patches,
                    qint64 limit) {
    Sha256 hash;
    QByteArray buffer(kChunk, Qt::Uninitialized);
    qint64 size = 0;
    for (;;) {
        const qint64 got = file.read(buffer.data(), kChunk);
        if (got < 0)
            return {Failure::TrackUnreadable, file.errorString(), path};
        if (got == 0)
            break;
        if (limit >= 0 && size + got > limit)
            return {Failure::TrackUnreadable, QStringLiteral("grew"), path};
        ApplyBytePatches(patches, size, buffer.data(), got);
        hash.add(QByteArrayView(buffer.constData(), got));
        if (copyTo && copyTo->write(buffer.constData(), got) != got) {
            const auto* device = qobject_cast<QFileDevice*>(copyTo);
            const bool full = device && device->error() == QFileDevice::ResourceError;
            return {full ? Failure::StoreFull : Failure::StoreUnwritable, copyTo->errorString(),
                    device ? device->fileName() : QString()};
        }
        size += got;
        if (keepGoing && !keepGoing())
            return {Failure::Cancelled, {}, path};
    }
    digest.sha256 = hash.hex();
    digest.size = size;
    return {};
}

Result Sha256OfFile(const QString& path, QString& sha256, const std::function<bool()>& keepGoing,
                    const BytePatches& patches) {
    FileDigest digest;
    const Result hashed = HashFile(path, digest, nullptr, keepGoing, patches);
    sha256 = hashed.ok() ? digest.sha256 : QString();
    return hashed;
}

QString Sha256OfBytes(const QByteArray& bytes) {
    Sha256 hash;
    hash.add(bytes);
    return hash.hex();
}
