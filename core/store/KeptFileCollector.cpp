// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/store/KeptFileCollector.h"

#include "core/store/RecordFile.h"
#include "core/store/RecordIndex.h"
#include "platform/FileIdentity.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {
const QString kSweptMark = QStringLiteral("swept");
const QString kReleased = QStringLiteral("released");
} // namespace

KeptFileCollector::KeptFileCollector(QString root, QString recordsFolder, KeptFiles& kept,
                                     const RecordIndex& index, IntendedDigests intended)
    : m_root(std::move(root)), m_recordsFolder(std::move(recordsFolder)), m_kept(kept),
      m_index(index), m_intended(std::move(intended)) {}

// Kept files that no record names: left by a process stopped between keeping
// a file and writing the record that names it. Only those older than the
// newest record go, and only when every record could be read.
Result KeptFileCollector::sweep() {
    m_kept.removeLeftovers();
    QDateTime newest;
    const std::optional<QSet<QString>> named = namedDigests(&newest);
    if (!named)
        return {};
    Result swept;
    for (const QString& digest : m_kept.digests())
        if (!named->contains(digest) && QFileInfo(m_kept.pathOf(digest)).lastModified() < newest)
            if (Result dropped = m_kept.drop(digest); !dropped.ok())
                swept = dropped;
    QFile::remove(m_root + u'/' + kReleased); // looked at, all of it
    // Its time is when it last ran; a mark that cannot be made only has the
    // next settle sweep again.
    QFile mark(m_root + u'/' + kSweptMark);
    if (mark.open(QIODevice::WriteOnly | QIODevice::Truncate))
        mark.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    return swept;
}

bool KeptFileCollector::sweepIsDue() const {
    const QFileInfo mark(m_root + u'/' + kSweptMark);
    if (!mark.isFile() || mark.isSymLink())
        return true;
    const QDateTime last = mark.lastModified().toUTC();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A mark from the future (a clock set back) counts as long ago.
    return last > now || last.secsTo(now) >= kSweepInterval.count();
}

std::optional<QSet<QString>> KeptFileCollector::namedDigests(QDateTime* newest) const {
    // What an intent names is someone's, whatever the records say: a kept
    // file waits for the settle that takes the intent in.
    bool intentUnreadable = false;
    QSet<QString> named = m_intended(intentUnreadable);
    if (intentUnreadable)
        return std::nullopt;
    // No name filter: see KeptFiles::keep.
    QDirIterator files(m_recordsFolder,
                       QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    while (files.hasNext()) {
        const QString path = files.next();
        if (!path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive))
            continue;
        GameRecord record;
        if (!RecordFile::read(path, record).ok())
            return std::nullopt; // it might name any of them
        named.unite(record.keptDigests());
        if (newest)
            *newest = std::max(*newest, QFileInfo(path).lastModified());
    }
    return named;
}

qsizetype KeptFileCollector::releasedBeforeSweep(qsizetype gameCount) {
    return std::clamp(gameCount / kRecordsPerReleased, kReleasedBeforeSweep,
                      kMostReleasedBeforeSweep);
}

bool KeptFileCollector::noteReleased(const QSet<QString>& digests, qsizetype gameCount) {
    const QString path = m_root + u'/' + kReleased;
    QByteArray bytes;
    bool found = false;
    // A list damaged or too long is no reason to wait: swept now.
    if (!RecordFile::readBytes(path, kMaxReleasedBytes, bytes, found).ok())
        return true;
    qsizetype count = 0;
    qint64 size = 0;
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        const qsizetype space = line.indexOf(' ');
        bool number = false;
        const qint64 lineSize = space > 0 ? line.mid(space + 1).toLongLong(&number) : 0;
        if (!number || lineSize < 0 || !IsDigest(QString::fromLatin1(line.first(space))))
            return true;
        ++count;
        size += std::min(lineSize, kReleasedSizeBeforeSweep);
    }
    QByteArray more;
    for (const QString& digest : digests) {
        const qint64 kept = std::max<qint64>(0, IdentityOf(m_kept.pathOf(digest)).size);
        more += digest.toLatin1() + ' ' + QByteArray::number(kept) + '\n';
        ++count;
        size += kept;
    }
    // One that cannot be noted is let go of by the day's sweep.
    if (!RecordFile::append(path, more))
        return false;
    return count >= releasedBeforeSweep(gameCount) || size >= kReleasedSizeBeforeSweep;
}

// Whether any game's record names the kept file. A record that cannot be read
// might: the file stays.
Result KeptFileCollector::dropIfUnreferenced(QSet<QString> digests, const GameRecord* written) {
    // What the record just written names stays, whatever the others say:
    // most of what a change lets go of is named by its own record, and that
    // needs no reading of every other game's.
    if (written)
        digests.subtract(written->keptDigests());
    digests.remove(QString());
    if (digests.isEmpty())
        return {};
    // Whether another game names them is known only by reading every game's
    // record: nothing in a small store, but in one of a thousand games, each
    // replaced again and again, most of every replacement. There what is let
    // go is noted, and the sweep looks at all of it at once when enough has
    // been let go to be worth reading every record for (or a day has passed).
    const qsizetype gameCount = m_index.count();
    if (gameCount > kRecordsReadAtOnce)
        return noteReleased(digests, gameCount) ? sweep() : Result{};
    const std::optional<QSet<QString>> named = namedDigests();
    if (!named)
        return {};
    Result dropped;
    for (const QString& digest : digests)
        if (!digest.isEmpty() && !named->contains(digest))
            if (Result one = m_kept.drop(digest); !one.ok())
                dropped = one;
    return dropped;
}
