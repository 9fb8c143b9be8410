// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/LoudnessCache.h"

#include "core/FileDigest.h"
#include "core/store/GameRecord.h"
#include "platform/FileIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace {
// What a remembered loudness may say: more is not a measurement of ours.
constexpr qint64 kRememberedMaxBytes = 128;
// A path's record: five numbers of up to 20 digits and a digest, with room.
constexpr qint64 kPathRecordMaxBytes = 256;
constexpr double kLowestLufs = -200;
constexpr double kHighestLufs = 50;
constexpr double kHighestPeak = 1000;
} // namespace

std::optional<LoudnessCache::FileState> LoudnessCache::stateOf(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    return FileState{info.size(), info.lastModified().toMSecsSinceEpoch()};
}

QString LoudnessCache::keyOf(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

std::optional<Loudness> LoudnessCache::find(const QString& path) const {
    const QString key = keyOf(path);
    Measured known;
    {
        const QMutexLocker locker(&m_mutex);
        const auto found = m_known.constFind(key);
        if (found == m_known.constEnd())
            return std::nullopt;
        known = *found;
    }
    const std::optional<FileState> now = stateOf(path);
    if (!now || now->size != known.size || now->modifiedMs != known.modifiedMs)
        return std::nullopt;
    return known.loudness;
}

Result LoudnessCache::measure(const QString& path, Loudness& loudness,
                              const std::function<bool()>& keepGoing,
                              const MeasureProgress& progress) {
    if (const std::optional<Loudness> known = find(path)) {
        loudness = *known;
        return {};
    }
    // Measured outside the lock: two threads measuring one file at once
    // cost a decode, not a wait. The state is taken before reading, so a
    // file changed meanwhile is measured again next time.
    const std::optional<FileState> before = stateOf(path);
    QString sha256;
    const FileIdentity hashed = IdentityOf(path, true);
    if (!m_folder.isEmpty()) {
        // A file unchanged since it was hashed here is not read again.
        sha256 = digestOf(path, hashed);
        if (sha256.isEmpty() && Sha256OfFile(path, sha256, keepGoing).ok() &&
            IdentityOf(path, true) == hashed)
            rememberDigest(path, hashed, sha256);
    }
    if (!sha256.isEmpty()) {
        if (const std::optional<Loudness> recalled = recall(sha256)) {
            loudness = *recalled;
            if (before) {
                const QMutexLocker locker(&m_mutex);
                m_known.insert(keyOf(path), {before->size, before->modifiedMs, loudness});
            }
            return {};
        }
    }
    const Result measured = MeasureLoudness(path, loudness, keepGoing, progress);
    if (measured.ok() && before) {
        const QMutexLocker locker(&m_mutex);
        m_known.insert(keyOf(path), {before->size, before->modifiedMs, loudness});
    }
    // Remembered only when the file is still what was hashed.
    if (measured.ok() && !sha256.isEmpty() && IdentityOf(path, true) == hashed)
        remember(sha256, loudness);
    return measured;
}

QString LoudnessCache::knownDigest(const QString& path) const {
    return m_folder.isEmpty() ? QString() : digestOf(path, IdentityOf(path, true));
}

QString LoudnessCache::folderBeside(const QString& originalsRoot) {
    return QFileInfo(originalsRoot).absolutePath() + QStringLiteral("/loudness");
}

// One line: the integrated loudness in LUFS (or "silent") and the linear
// peak, written with every digit.
std::optional<Loudness> LoudnessLines::readLoudness(const QByteArray& line) {
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words.size() != 2)
        return std::nullopt;
    Loudness loudness;
    bool lufsOk = true;
    bool peakOk = false;
    loudness.lufs = words[0] == "silent" ? -HUGE_VAL : words[0].toDouble(&lufsOk);
    loudness.peak = words[1].toDouble(&peakOk);
    if (!lufsOk || !peakOk || !std::isfinite(loudness.peak) || loudness.peak < 0 ||
        loudness.peak > kHighestPeak ||
        (words[0] != "silent" && (!std::isfinite(loudness.lufs) || loudness.lufs < kLowestLufs ||
                                  loudness.lufs > kHighestLufs)))
        return std::nullopt;
    return loudness;
}

std::optional<Loudness> LoudnessCache::recall(const QString& sha256) const {
    QFile file(m_folder + u'/' + sha256);
    // A file, not a FIFO or a device someone put there, and a small one.
    const QFileInfo info(file.fileName());
    if (!info.isFile() || info.isSymLink() || info.size() > kRememberedMaxBytes ||
        !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return LoudnessLines::readLoudness(file.read(kRememberedMaxBytes));
}

// Best effort: what cannot be remembered is measured again another time.
// The digest is remembered by the file's absolute path, with its identity
// when it was hashed: "device file size modified changed sha256" on one line,
// in a file named by the SHA-256 of the path.
QString LoudnessCache::pathRecordOf(const QString& path) const {
    return m_folder + QStringLiteral("/paths/") + Sha256OfBytes(keyOf(path).toUtf8());
}

std::optional<LoudnessLines::PathRecord> LoudnessLines::readPathRecord(const QByteArray& line) {
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words.size() != 6)
        return std::nullopt;
    bool ok[5] = {};
    PathRecord record;
    record.identity.valid = true;
    record.identity.device = words[0].toULongLong(&ok[0]);
    record.identity.file = words[1].toULongLong(&ok[1]);
    record.identity.size = words[2].toLongLong(&ok[2]);
    record.identity.modifiedNs = words[3].toLongLong(&ok[3]);
    record.identity.changedNs = words[4].toLongLong(&ok[4]);
    record.sha256 = QString::fromLatin1(words[5]);
    if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) ||
        !IsDigest(record.sha256))
        return std::nullopt;
    return record;
}

QString LoudnessCache::digestOf(const QString& path, const FileIdentity& identity) const {
    if (!identity.valid)
        return {};
    QFile file(pathRecordOf(path));
    const QFileInfo info(file.fileName());
    if (!info.isFile() || info.isSymLink() || info.size() > kPathRecordMaxBytes ||
        !file.open(QIODevice::ReadOnly))
        return {};
    const std::optional<LoudnessLines::PathRecord> record =
        LoudnessLines::readPathRecord(file.read(kPathRecordMaxBytes));
    return record && record->identity == identity ? record->sha256 : QString();
}

namespace {
// A remembered line, put in place whole by a rename but not flushed: what is
// remembered only saves measuring again, and a line a power cut damaged is
// found unexpected and measured again, while flushing one for each of a
// game's thousands of tracks would hold up the disk for everything else.
void writeRemembered(const QString& path, const QByteArray& line) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return;
    QFile file(path + QStringLiteral(".new-") +
               QString::number(QRandomGenerator::global()->generate64(), 16));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return;
    const bool written = file.write(line) == line.size() && file.flush();
    file.close();
    std::error_code error;
    if (written)
        std::filesystem::rename(QFileInfo(file.fileName()).filesystemFilePath(),
                                QFileInfo(path).filesystemFilePath(), error);
    if (!written || error)
        file.remove();
}
} // namespace

void LoudnessCache::rememberDigest(const QString& path, const FileIdentity& identity,
                                   const QString& sha256) const {
    if (!identity.valid)
        return;
    writeRemembered(pathRecordOf(path),
                    QByteArray::number(identity.device) + ' ' + QByteArray::number(identity.file) +
                        ' ' + QByteArray::number(identity.size) + ' ' +
                        QByteArray::number(identity.modifiedNs) + ' ' +
                        QByteArray::number(identity.changedNs) + ' ' + sha256.toLatin1() + '\n');
}

void LoudnessCache::remember(const QString& sha256, const Loudness& loudness) const {
    const QByteArray lufs =
        loudness.silent() ? QByteArray("silent") : QByteArray::number(loudness.lufs, 'g', 17);
    writeRemembered(m_folder + u'/' + sha256,
                    lufs + ' ' + QByteArray::number(loudness.peak, 'g', 17) + '\n');
}
