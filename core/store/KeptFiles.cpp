// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/store/KeptFiles.h"

#include "core/store/GameRecord.h"

#include "platform/ContentCopy.h"
#include "platform/FileCloning.h"
#include "platform/FileIdentity.h"
#include "platform/FolderFlush.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <atomic>
#include <filesystem>
#include <future>
#include <system_error>

namespace {
const QString kIncomingPrefix = QStringLiteral("incoming-");
const QString kSongPrefix = QStringLiteral("song-");
// A song being brought in is written to all the time, and waits at most for
// its track's original to be kept before it is adopted: one that has not
// changed for this long was left by a process that stopped.
constexpr qint64 kSongLeftAfterSeconds = 60 * 60;

Result cannotWrite(const QString& where, const QString& detail) {
    return {Failure::StoreUnwritable, detail, where};
}

// Takes whatever is at `path` out of the way: a file, a link, a FIFO or an
// empty folder.
bool clearAway(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isDir() && !info.isSymLink())
        return QDir().rmdir(path);
    return QFile::remove(path);
}
} // namespace

KeptFiles::KeptFiles(QString folder, QString discarded)
    : m_folder(std::move(folder)), m_discarded(std::move(discarded)) {}

QString KeptFiles::pathOf(const QString& sha256) const {
    return m_folder + u'/' + sha256;
}

// Puts the track's bytes at `incoming` and hashes them there: what is hashed
// is what was kept, whichever way it came.
Result KeptFiles::bringIn(const QString& trackPath, const TrackState& probed,
                          const QString& incoming, const std::function<bool()>& keepGoing,
                          FileDigest& digest, bool mayLink) {
    // A link only to a file nobody else names: a track that is also a file
    // outside the game (the user's own copy) could be written there later,
    // and the kept original with it.
    if (mayLink && IdentityOf(trackPath).links == 1 && LinkFile(trackPath, incoming)) {
        const FileIdentity linked = IdentityOf(incoming);
        const FileIdentity& read = probed.identity;
        if (read.valid && linked.device == read.device && linked.file == read.file &&
            linked.size == read.size && linked.modifiedNs == read.modifiedNs) {
            digest = {probed.content.sha256, probed.content.size};
            return {};
        }
        return HashFile(incoming, digest, nullptr, keepGoing);
    }

    QFile clone(incoming);
    if (clone.open(QIODevice::WriteOnly) && CloneFileInto(trackPath, clone)) {
        clone.close();
        return HashFile(incoming, digest, nullptr, keepGoing);
    }
    clone.close();
    QFile::remove(incoming);

    // Unbuffered, so a write that does not fit fails at once and is never
    // taken for a whole file.
    QSaveFile out(incoming);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return cannotWrite(m_folder, out.errorString());
    if (Result copied = HashFile(trackPath, digest, &out, keepGoing); !copied.ok()) {
        out.cancelWriting();
        return copied;
    }
    if (!out.commit()) {
        const bool full = out.error() == QFileDevice::ResourceError;
        return {full ? Failure::StoreFull : Failure::StoreUnwritable, out.errorString(), m_folder};
    }
    return {};
}

Result KeptFiles::keep(const QString& trackPath, const TrackState& probed,
                       const std::function<bool()>& keepGoing, TrackContent& kept, bool mayLink) {
    if (Result made = MakeLastingFolder(m_folder); !made.ok())
        return made;

    const QString incoming = m_folder + u'/' + kIncomingPrefix +
                             QString::number(QRandomGenerator::global()->generate64(), 16);
    FileDigest digest;
    if (Result brought = bringIn(trackPath, probed, incoming, keepGoing, digest, mayLink);
        !brought.ok()) {
        QFile::remove(incoming);
        return brought;
    }
    const QString final = pathOf(digest.sha256);
    const TrackContent content{digest.sha256, digest.size, {}};
    if (CheckKeptFile(final, content, keepGoing).ok()) {
        // The same bytes are kept already, for another track or game; that
        // file stays as it is.
        QFile::remove(incoming);
    } else {
        // Damaged (or something else in its place): the good bytes at hand
        // take its place, for every record that names it.
        if (QFileInfo(final).isDir() && !QFileInfo(final).isSymLink() && !clearAway(final)) {
            QFile::remove(incoming);
            return {Failure::KeptFileDamaged, QStringLiteral("a folder in its place"), final};
        }
        std::error_code error;
        std::filesystem::rename(QFileInfo(incoming).filesystemFilePath(),
                                QFileInfo(final).filesystemFilePath(), error);
        if (error) {
            QFile::remove(incoming);
            return cannotWrite(m_folder, QString::fromStdString(error.message()));
        }
        // Linked, cloned or copied, flushed again under its name: a link
        // or a clone was never flushed as this file, and btrfs keeps a
        // name's file only when the file itself is flushed with it.
        if (Result flushed = FlushNamedFile(final); !flushed.ok())
            return flushed;
    }
    // A kept file whose name might not survive a power cut keeps nothing:
    // the track is not written over (the file is swept once no record names it).
    if (Result flushed = FlushFolder(m_folder); !flushed.ok())
        return cannotWrite(m_folder, flushed.detail);
    kept = content;
    return {};
}

// Left by a process that was stopped between its two steps. Compared by
// hand, not by a name filter: this runs on a worker thread, and a thread that
// matched a QRegularExpression crashes as it ends on MinGW builds (Qt's
// thread-local JIT stack outlives the thread's storage there). Called under
// the store's lock.
void KeptFiles::removeLeftovers() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QDirIterator entries(m_folder, QDir::Files | QDir::Hidden);
    while (entries.hasNext()) {
        entries.next();
        const QString name = entries.fileName();
        if (name.startsWith(kIncomingPrefix) ||
            (name.startsWith(kSongPrefix) &&
             entries.fileInfo().lastModified().secsTo(now) > kSongLeftAfterSeconds))
            QFile::remove(entries.filePath());
    }
}

IncomingSong::~IncomingSong() {
    if (!m_path.isEmpty())
        QFile::remove(m_path);
}

// Unbuffered, so a write that does not fit fails at once and is never taken
// for a whole file. Without one, the song's `stored()` says why.
void KeptFiles::openIncoming(IncomingSong& song, QFile& out) const {
    if (!QDir().mkpath(m_folder)) {
        song.m_stored = cannotWrite(m_folder, QStringLiteral("cannot create the folder"));
        return;
    }
    song.m_path = m_folder + u'/' + kSongPrefix +
                  QString::number(QRandomGenerator::global()->generate64(), 16);
    out.setFileName(song.m_path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        song.m_stored = cannotWrite(m_folder, out.errorString());
        song.m_path.clear();
    }
}

// A song that could not be brought in whole leaves nothing behind.
void KeptFiles::forgetIncoming(IncomingSong& song, QFile& out, const Result& why) {
    out.close();
    if (!song.m_path.isEmpty())
        QFile::remove(song.m_path);
    song.m_path.clear();
    song.m_stored = why;
}

// The patched bytes pass through here anyway: hashed and written in one
// pass. Never more than the song had when it was looked at: one that grows
// meanwhile is being rewritten.
Result KeptFiles::bringInPatched(QFile& in, const QString& source, const FileIdentity& before,
                                 const BytePatches& patches,
                                 const std::function<bool(qint64)>& keepGoing, IncomingSong& song,
                                 QFile& out) {
    const auto chunkDone = [&] { return !keepGoing || keepGoing(in.pos()); };
    Result read = HashOpenFile(in, source, song.m_digest, out.isOpen() ? &out : nullptr, chunkDone,
                               patches, before.size);
    if (read.failure != Failure::StoreFull && read.failure != Failure::StoreUnwritable)
        return read;
    // The store is full: the replacement goes on, its digest read apart.
    forgetIncoming(song, out, read);
    QFile again(source);
    if (!again.open(QIODevice::ReadOnly))
        return {Failure::SourceUnreadable, again.errorString(), source};
    return HashOpenFile(again, source, song.m_digest, nullptr, chunkDone, patches, before.size);
}

// The song's bytes hashed on a thread of their own while they are copied
// into the store, by the kernel (or cloned, where the file system can, in an
// instant): hashing takes longer than copying.
Result KeptFiles::bringInCopied(QFile& in, const QString& source, const FileIdentity& before,
                                const std::function<bool(qint64)>& keepGoing, IncomingSong& song,
                                QFile& out) const {
    std::atomic<bool> stop = false;
    std::future<Result> hashed = std::async(std::launch::async, [&] {
        QFile hashing(source);
        if (!hashing.open(QIODevice::ReadOnly))
            return Result(Failure::SourceUnreadable, hashing.errorString(), source);
        const Result result = HashOpenFile(
            hashing, source, song.m_digest, nullptr,
            [&] { return !stop && (!keepGoing || keepGoing(hashing.pos())); }, {}, before.size);
        if (!result.ok())
            stop = true;
        return result;
    });
    if (out.isOpen()) {
        Result copied;
        if (CloneFileInto(source, out))
            song.m_flushed = true;
        else
            copied = CopyContents(in, out, before.size, [&](qint64) { return !stop.load(); });
        if (copied.failure == Failure::DiskFull || copied.failure == Failure::WriteFailed)
            forgetIncoming(song, out,
                           copied.failure == Failure::DiskFull
                               ? Result(Failure::StoreFull, copied.detail, m_folder)
                               : cannotWrite(m_folder, copied.detail));
        else if (!copied.ok())
            stop = true; // the song's failure, which the hash meets too
    }
    Result read = hashed.get();
    if (read.failure == Failure::None && stop)
        read = {Failure::Cancelled, {}, source};
    return read;
}

Result KeptFiles::bringInSong(const QString& source, const FileIdentity& before,
                              const BytePatches& patches,
                              const std::function<bool(qint64)>& keepGoing, IncomingSong& song) {
    song.m_stored = {};
    if (!before.valid || !(IdentityOf(source, true) == before))
        return {Failure::SourceChanged, {}, source};
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return {Failure::SourceUnreadable, in.errorString(), source};
    QFile out;
    openIncoming(song, out);
    Result read = patches.empty()
                      ? bringInCopied(in, source, before, keepGoing, song, out)
                      : bringInPatched(in, source, before, patches, keepGoing, song, out);
    if (read.failure == Failure::TrackUnreadable)
        read = {read.detail == u"grew" ? Failure::SourceChanged : Failure::SourceUnreadable,
                read.detail, source};
    // The open file still reads one removed or replaced meanwhile; the user
    // expects the song the path names now. The change time is compared too:
    // a same-size rewrite with its modification time put back still moves it.
    if (read.ok() && (!(IdentityOf(source, true) == before) || song.m_digest.size != before.size))
        read = {Failure::SourceChanged, {}, source};
    if (!read.ok()) {
        forgetIncoming(song, out, song.m_stored);
        return read;
    }
    if (out.isOpen()) {
        out.close();
        if (out.error() != QFileDevice::NoError)
            forgetIncoming(song, out, cannotWrite(m_folder, out.errorString()));
    }
    return {};
}

Result KeptFiles::flushSong(IncomingSong& song) {
    if (song.m_flushed)
        return {};
    if (Result flushed = FlushFile(song.m_path); !flushed.ok())
        return flushed;
    song.m_flushed = true;
    return {};
}

Result KeptFiles::adopt(IncomingSong& song, TrackContent& kept) {
    if (!song.m_flushed) {
        if (Result flushed = flushSong(song); !flushed.ok())
            return flushed;
    }
    const QString final = pathOf(song.m_digest.sha256);
    // Whatever has the name holds these bytes or is damaged: the bytes just
    // read and hashed take its place either way, without reading it.
    if (QFileInfo(final).isDir() && !QFileInfo(final).isSymLink() && !clearAway(final))
        return {Failure::KeptFileDamaged, QStringLiteral("a folder in its place"), final};
    std::error_code error;
    std::filesystem::rename(QFileInfo(song.m_path).filesystemFilePath(),
                            QFileInfo(final).filesystemFilePath(), error);
    // Windows renames over no file that another program has open: one that
    // holds these bytes already serves as well.
    const TrackContent content{song.m_digest.sha256, song.m_digest.size, {}};
    if (error && !CheckKeptFile(final, content).ok())
        return cannotWrite(m_folder, QString::fromStdString(error.message()));
    if (!error) {
        song.m_path.clear();
        if (Result flushed = FlushNamedFile(final); !flushed.ok())
            return flushed;
    }
    if (Result flushed = FlushFolder(m_folder); !flushed.ok())
        return cannotWrite(m_folder, flushed.detail);
    kept = content;
    return {};
}

QStringList KeptFiles::digests() const {
    QStringList names;
    for (const QString& name : QDir(m_folder).entryList(QDir::AllEntries | QDir::System |
                                                        QDir::Hidden | QDir::NoDotAndDotDot))
        if (IsDigest(name))
            names << name;
    return names;
}

Result KeptFiles::drop(const QString& sha256) {
    if (!IsDigest(sha256))
        return {};
    const QString path = pathOf(sha256);
    const QFileInfo info(path);
    const bool gone =
        info.isDir() && !info.isSymLink() ? clearAway(path) : m_discarded.discard(path);
    if (!gone)
        return cannotWrite(pathOf(sha256), QStringLiteral("cannot remove"));
    return {};
}
