// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/SongUnpacker.h"

#include "platform/Sha256.h"
#include "platform/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// The file name a song is unpacked to: a number, and the pack's own
// ending when it is a plain one, as readers of other formats look at it.
QString unpackedName(int number, const QString& file) {
    // Only the part after the last dot counts, and it is kept if it has at most 8 ASCII letters or
    // digits: step 3 with "a.mp3" becomes "3.mp3", while an ending such as "m-p" leaves plain "3".
    // Nothing else of the pack's name reaches the disk, and the number keeps two songs with the
    // same name apart.
    QString suffix = QFileInfo(file).suffix();
    bool plain = suffix.size() <= 8;
    for (const QChar c : suffix)
        plain = plain && c.isLetterOrNumber() && c.unicode() < 128;
    return QString::number(number) + (plain && !suffix.isEmpty() ? u'.' + suffix : QString());
}
// Reads one song from the pack, at most its size, handing each block to
// `sink` as well as hashing it: PackSongDamaged when the bytes are not the
// ones the manifest names.
Result readSong(ZipReader& zip, const PackSong& song,
                const std::function<bool(QByteArrayView)>& sink,
                const std::function<Result()>& stopped) {
    const std::optional<ZipReader::Entry> entry = zip.find(song.file);
    if (!entry)
        return {Failure::PackSongDamaged, song.file};
    Sha256 hash;
    const Result read = zip.read(
        *entry, song.size,
        [&](QByteArrayView block) {
            hash.add(block);
            return !sink || sink(block);
        },
        stopped);
    if (!read.ok())
        return read;
    // The digest is known only after the last block, when `sink` has already had them all, so the
    // caller must discard what it wrote on failure.
    if (hash.hex() != song.sha256)
        return {Failure::PackSongDamaged, QStringLiteral("SHA-256")};
    return {};
}
} // namespace

SongUnpacker::SongUnpacker(const PackPlan& plan, QString folder,
                           const QHash<QString, Result>& damaged, std::function<bool()> keepGoing)
    : m_plan(plan), m_folder(std::move(folder)), m_keepGoing(std::move(keepGoing)),
      m_results(plan.steps.size()), m_ready(plan.steps.size(), false) {
    for (int i = 0; i < plan.steps.size(); ++i)
        m_wanted.push_back(!damaged.contains(plan.steps[i].song.file));
    // Started last, since run() reads m_wanted without the lock. The plan is held by reference and
    // must outlive this object.
    m_thread = std::thread([this] { run(); });
}

SongUnpacker::~SongUnpacker() {
    {
        // Set under the lock so that the worker cannot miss the wake-up between testing its
        // condition and going to sleep.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
    // keys() is a copy, so release() can take entries out of m_paths during the loop; after the
    // join no more are added.
    for (const int left : m_paths.keys())
        release(left);
}

Result SongUnpacker::take(int index, QString& path) {
    std::unique_lock lock(m_mutex);
    // Moves the worker's window forward, never back: with kAhead 2, take(3) allows steps up to 5.
    // Steps 0 to 2 may be unpacked before the first call.
    m_taken = std::max(m_taken, index);
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_ready[index]; });
    path = m_paths.value(index);
    return m_results[index];
}

void SongUnpacker::release(int index) {
    QString path;
    {
        const std::lock_guard lock(m_mutex);
        // Taking the entry out makes a second release of the same step do nothing; the file itself
        // is deleted outside the lock.
        path = m_paths.take(index);
    }
    if (!path.isEmpty())
        QFile::remove(path);
}

void SongUnpacker::run() {
    ZipReader zip;
    const Result opened = zip.open(m_plan.path);
    // A pack that fails to open still goes through every step, so that each take() gets an answer
    // instead of waiting forever.
    for (int i = 0; i < m_plan.steps.size(); ++i) {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stopping || i <= m_taken + kAhead; });
            if (m_stopping)
                return;
        }
        QString path;
        // Runs without the lock, so take() and release() are not held up by the unpacking.
        Result result = !m_wanted[i]  ? Result(Failure::PackSongDamaged)
                        : opened.ok() ? unpack(zip, i, path)
                                      : opened;
        const std::lock_guard lock(m_mutex);
        m_results[i] = result;
        if (result.ok())
            m_paths.insert(i, path);
        m_ready[i] = true;
        m_changed.notify_all();
    }
}

Result SongUnpacker::unpack(ZipReader& zip, int index, QString& path) {
    const PackSong& song = m_plan.steps[index].song;
    QFile out(QDir(m_folder).filePath(unpackedName(index, song.file)));
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return {Failure::TemporaryUnwritable, out.errorString(), m_folder};
    // Tells a failed write from a stop, as the sink returns false for both.
    bool writeFailed = false;
    Result read = readSong(
        zip, song,
        [&](QByteArrayView block) {
            if (out.write(block.data(), block.size()) != block.size()) {
                writeFailed = true;
                return false;
            }
            // Stopped after a track, the songs unpacked ahead are not needed.
            return !m_stopping && (!m_keepGoing || m_keepGoing());
        },
        [&] {
            return writeFailed ? Result(Failure::TemporaryUnwritable, out.errorString(), m_folder)
                               : Result(Failure::Cancelled);
        });
    out.close();
    // Buffered bytes may be written only on closing, so a full disk can first show here.
    if (read.ok() && out.error() != QFileDevice::NoError)
        read = {Failure::TemporaryUnwritable, out.errorString(), m_folder};
    if (!read.ok()) {
        QFile::remove(out.fileName());
        if (read.failure == Failure::PackSongDamaged)
            read.path = m_plan.path;
        return read;
    }
    path = out.fileName();
    return {};
}
