// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/FileDigest.h"

#include "platform/BoundedQueue.h"
#include "platform/Sha256.h"

#include <QFile>
#include <QFileDevice>

#include <array>
#include <optional>
#include <thread>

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

namespace {
// Hashes chunks on a thread of its own, at most a few behind the one being
// written: a copy then takes as long as the slower of its writing and its
// hashing, not both.
class ChunkHasher {
public:
    ChunkHasher() : m_thread([this] { run(); }) {}
    ~ChunkHasher() { finish(); }
    void add(QByteArray chunk) { m_waiting.push(std::move(chunk)); }
    QString finish() {
        m_waiting.close();
        if (m_thread.joinable())
            m_thread.join();
        return m_hash.hex();
    }

private:
    static constexpr size_t kAhead = 2;
    void run() {
        while (std::optional<QByteArray> chunk = m_waiting.pop())
            m_hash.add(*chunk);
    }
    Sha256 m_hash; // the thread's alone until it is joined
    BoundedQueue<QByteArray> m_waiting{kAhead};
    std::thread m_thread;
};
} // namespace

Result HashOpenFile(QIODevice& file, const QString& path, FileDigest& digest, QIODevice* copyTo,
                    const std::function<bool()>& keepGoing, const BytePatches& patches,
                    qint64 limit) {
    // Without a copy to write there is nothing to hash beside.
    std::optional<Sha256> inline_;
    std::optional<ChunkHasher> beside;
    if (copyTo)
        beside.emplace();
    else
        inline_.emplace();
    // The hashing thread holds at most three chunks (two waiting, one being
    // hashed): a chunk is filled again only after it was hashed, and a buffer
    // still shared would be copied rather than written over.
    std::array<QByteArray, 4> buffers;
    qint64 size = 0;
    for (qint64 chunk = 0;; ++chunk) {
        QByteArray& buffer = buffers[inline_ ? 0 : size_t(chunk % qint64(buffers.size()))];
        buffer.resize(kChunk);
        const qint64 got = file.read(buffer.data(), kChunk);
        if (got < 0)
            return {Failure::TrackUnreadable, file.errorString(), path};
        if (got == 0)
            break;
        if (limit >= 0 && size + got > limit)
            return {Failure::TrackUnreadable, QStringLiteral("grew"), path};
        buffer.resize(got); // shorter, in place
        ApplyBytePatches(patches, size, buffer.data(), got);
        if (inline_)
            inline_->add(buffer);
        else
            beside->add(buffer); // shared, not copied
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
    digest.sha256 = inline_ ? inline_->hex() : beside->finish();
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
