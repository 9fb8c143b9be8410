// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/store/KeptFiles.h"

#include "core/store/GameRecord.h"

#include "platform/FileCloning.h"
#include "platform/FileIdentity.h"
#include "platform/FolderFlush.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace {
const QString kIncomingPrefix = QStringLiteral("incoming-");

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

KeptFiles::KeptFiles(QString folder) : m_folder(std::move(folder)) {}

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
    if (!QDir().mkpath(m_folder))
        return cannotWrite(m_folder, QStringLiteral("无法创建文件夹"));
    // Left by a process that was stopped between its two steps. Compared by
    // hand, not by a name filter: this runs on a worker thread, and a thread
    // that matched a QRegularExpression crashes as it ends on MinGW builds
    // (Qt's thread-local JIT stack outlives the thread's storage there).
    for (const QString& name : QDir(m_folder).entryList(QDir::Files | QDir::Hidden))
        if (name.startsWith(kIncomingPrefix))
            QFile::remove(m_folder + u'/' + name);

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
    }
    // A kept file whose name might not survive a power cut keeps nothing:
    // the track is not written over (the file is swept once no record names it).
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
    if (IsDigest(sha256) && !clearAway(pathOf(sha256)))
        return cannotWrite(pathOf(sha256), QStringLiteral("cannot remove"));
    return {};
}
