// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/FileDigest.h"

#include <QCryptographicHash>
#include <QFile>

namespace {
// Bounds both the memory used and the amount read between two calls of keepGoing.
constexpr qint64 kChunk = 1024 * 1024;
}

std::optional<QString> Sha256OfFile(const QString& path, const std::function<bool()>& keepGoing) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(buffer.data(), kChunk);
        // A negative count is a read error, while zero is the end; an empty file therefore still
        // yields a digest, that of no bytes.
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), got));
        // An empty function is skipped, as calling it would throw. A refusal after the last chunk
        // still discards the digest.
        if (keepGoing && !keepGoing())
            return std::nullopt;
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString Sha256OfBytes(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
