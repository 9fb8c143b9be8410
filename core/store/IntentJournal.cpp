// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/store/IntentJournal.h"

#include "core/store/RecordFile.h"
#include "platform/FolderFlush.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <utility>

namespace {
const QString kPrefix = QStringLiteral("batch-");
const QString kSuffix = QStringLiteral(".jsonl");
} // namespace

IntentJournal::IntentJournal(QString folder) : m_folder(std::move(folder)) {}

Result IntentJournal::append(const GameRecord& intent) {
    const QByteArray line = RecordCodec::encodeOneLine(intent) + '\n';
    if (m_size + line.size() > kMaxBytes)
        return {Failure::StoreFull, QStringLiteral("journal full"), m_path};
    const bool first = m_path.isEmpty();
    QFile file;
    if (first) {
        if (Result made = MakeLastingFolder(m_folder); !made.ok())
            return made;
        // A name of its own: two batches of two programs never share a file.
        for (int tried = 0; tried < 16 && !file.isOpen(); ++tried) {
            file.setFileName(m_folder + u'/' + kPrefix +
                             QString::number(QRandomGenerator::system()->generate64(), 16) +
                             kSuffix);
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered) &&
                !file.exists())
                break;
        }
        if (!file.isOpen())
            return {Failure::StoreUnwritable, file.errorString(), m_folder};
        m_path = file.fileName();
    } else {
        // Only the file made at the first append: never through a link
        // something else put in its place.
        file.setFileName(m_path);
        if (QFileInfo(m_path).isSymLink() ||
            !file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return {Failure::StoreUnwritable, file.errorString(), m_path};
    }
    if (file.write(line) != line.size()) {
        const bool full = file.error() == QFileDevice::ResourceError;
        // A line cut short is the last, and is left out when read.
        return {full ? Failure::StoreFull : Failure::StoreUnwritable, file.errorString(), m_path};
    }
    file.close();
    m_size += line.size();
    if (!first)
        return FlushFile(m_path);
    // Made under its final name: flushed with its name, then its folder.
    if (Result flushed = FlushNamedFile(m_path); !flushed.ok())
        return flushed;
    if (Result flushed = FlushFolder(m_folder); !flushed.ok())
        return {Failure::StoreUnwritable, flushed.detail, m_folder};
    return {};
}

void IntentJournal::remove() {
    // One left (the system refused) is taken in again at the next settle:
    // what it says, the record says too by now.
    if (!m_path.isEmpty())
        QFile::remove(m_path);
    m_path.clear();
    m_size = 0;
}

bool IntentJournal::isJournal(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    return name.startsWith(kPrefix) && name.endsWith(kSuffix);
}

Result IntentJournal::read(const QString& path, GameRecord& intents) {
    intents = {};
    QByteArray bytes;
    bool found = false;
    if (Result loaded = RecordFile::readBytes(path, kMaxBytes, bytes, found); !loaded.ok())
        return loaded;
    Result decoded = decode(bytes, intents);
    decoded.path = path;
    return decoded;
}

Result IntentJournal::decode(const QByteArray& bytes, GameRecord& intents) {
    intents = {};
    qsizetype from = 0;
    while (from < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', from);
        if (end < 0)
            break; // cut short while it was appended
        GameRecord intent;
        if (Result decoded = RecordCodec::decode(bytes.mid(from, end - from), intent);
            !decoded.ok())
            return decoded;
        if (!intents.gameFolder.isEmpty() && intent.gameFolder != intents.gameFolder)
            return {Failure::RecordDamaged, QStringLiteral("two games"), {}};
        // An intent is of one entry, meant or removed: a line saying both of
        // one track says nothing this program wrote.
        for (auto it = intent.removed.cbegin(); it != intent.removed.cend(); ++it)
            if (intent.tracks.contains(it.key()))
                return {Failure::RecordDamaged, QStringLiteral("kept and removed"), {}};
        intents.gameFolder = intent.gameFolder;
        // A track's last intent is what its change went on to: it replaces
        // any before it, as a track's intent file is written over.
        for (const QMap<QString, KeptTrack>* said : {&intent.tracks, &intent.removed})
            for (const KeptTrack& entry : *said) {
                intents.tracks.remove(entry.trackName);
                intents.removed.remove(entry.trackName);
            }
        intents.tracks.insert(intent.tracks);
        intents.removed.insert(intent.removed);
        from = end + 1;
    }
    return {};
}
