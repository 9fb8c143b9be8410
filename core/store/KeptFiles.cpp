// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/store/KeptFiles.h"

#include "platform/FolderFlush.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <filesystem>
#include <system_error>
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {
const QString kIncomingPrefix = QStringLiteral("incoming-");

// A kept file's name is its digest: 64 lower-case hex digits.
bool isDigestName(const QString& name) {
    if (name.size() != 64)
        return false;
    for (const QChar c : name)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

Result cannotWrite(const QString& where, const QString& detail) {
    return {Failure::StoreUnwritable, detail, where};
}

// A copy that shares the source's blocks (Btrfs, XFS), made in an instant.
bool cloneInto([[maybe_unused]] const QString& source, [[maybe_unused]] QFile& target) {
#if defined(Q_OS_LINUX) && defined(FICLONE)
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const bool cloned = ::ioctl(target.handle(), FICLONE, in) == 0 && ::fsync(target.handle()) == 0;
    ::close(in);
    return cloned;
#else
    return false;
#endif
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
    std::error_code error = std::make_error_code(std::errc::operation_not_permitted);
    if (mayLink)
        std::filesystem::create_hard_link(QFileInfo(trackPath).filesystemFilePath(),
                                          QFileInfo(incoming).filesystemFilePath(), error);
    if (!error) {
        const QFileInfo linked(incoming);
        if (linked.size() == probed.content.size && linked.lastModified() == probed.modified) {
            digest = {probed.content.sha256, probed.content.size};
            return {};
        }
        return HashFile(incoming, digest, nullptr, keepGoing);
    }

    QFile clone(incoming);
    if (clone.open(QIODevice::WriteOnly) && cloneInto(trackPath, clone)) {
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
    if (QFileInfo::exists(final)) {
        // The same bytes are kept already, for another track or game; that
        // file stays as it is.
        QFile::remove(incoming);
    } else {
        std::error_code error;
        std::filesystem::rename(QFileInfo(incoming).filesystemFilePath(),
                                QFileInfo(final).filesystemFilePath(), error);
        if (error) {
            QFile::remove(incoming);
            return cannotWrite(m_folder, QString::fromStdString(error.message()));
        }
    }
    FlushFolder(m_folder);
    kept = {digest.sha256, digest.size, {}};
    return {};
}

QStringList KeptFiles::digests() const {
    QStringList names;
    for (const QString& name : QDir(m_folder).entryList(QDir::Files | QDir::Hidden))
        if (isDigestName(name))
            names << name;
    return names;
}

void KeptFiles::drop(const QString& sha256) {
    if (isDigestName(sha256))
        QFile::remove(pathOf(sha256));
}
