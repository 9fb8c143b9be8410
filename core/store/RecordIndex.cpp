// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/store/RecordIndex.h"

#include "core/store/RecordFile.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <utility>

namespace {
const QString kVersionKey = QStringLiteral("version");
const QString kFoldersKey = QStringLiteral("folders");
constexpr int kVersion = 1;

// The index as saved, by file name; empty for one missing or not of this
// format, and then `found` is false.
QMap<QString, QString> load(const QString& path, bool* found = nullptr) {
    QMap<QString, QString> known;
    if (found)
        *found = false;
    QByteArray bytes;
    bool there = false;
    if (!RecordFile::readBytes(path, RecordIndex::kMaxBytes, bytes, there).ok() || !there)
        return known;
    return RecordIndex::decode(bytes, found);
}

void save(const QString& path, const QMap<QString, QString>& known) {
    if (known.isEmpty()) {
        QFile::remove(path); // no records, nothing to find them by
        return;
    }
    // An array, not a map: a CBOR map finds each key it is given by looking
    // at every key before it.
    QCborArray folders;
    for (auto it = known.cbegin(); it != known.cend(); ++it) {
        folders.append(it.key());
        folders.append(it.value());
    }
    QCborMap document;
    document.insert(kVersionKey, kVersion);
    document.insert(kFoldersKey, folders);
    // Not flushed: an index a power cut loses is made again.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(document.toCborValue().toCbor());
        if (!file.commit())
            return; // read from the records again next time
    }
}
} // namespace

RecordIndex::RecordIndex(QString recordsFolder, QString path)
    : m_folder(std::move(recordsFolder)), m_path(std::move(path)) {}

QMap<QString, QString> RecordIndex::folders() const {
    const QMap<QString, QString> known = load(m_path);
    QMap<QString, QString> now; // by file name
    bool changed = false;
    // No name filter: see KeptFiles::keep.
    QDirIterator files(m_folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    while (files.hasNext()) {
        files.next();
        const QString name = files.fileName();
        if (!name.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive))
            continue;
        if (const auto it = known.constFind(name); it != known.cend()) {
            now.insert(name, *it);
            continue;
        }
        GameRecord record;
        if (!RecordFile::read(files.filePath(), record).ok())
            continue; // asked again at the next use
        now.insert(name, record.gameFolder);
        changed = true;
    }
    if (changed || now.size() != known.size())
        save(m_path, now);
    QMap<QString, QString> byPath;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        byPath.insert(m_folder + u'/' + it.key(), it.value());
    return byPath;
}

void RecordIndex::add(const QString& fileName, const QString& gameFolder) const {
    bool found = false;
    QMap<QString, QString> known = load(m_path, &found);
    if (!found) {
        folders(); // made from the records, this one with them
        return;
    }
    if (const auto it = known.constFind(fileName); it != known.cend() && *it == gameFolder)
        return;
    known.insert(fileName, gameFolder);
    save(m_path, known);
}

QMap<QString, QString> RecordIndex::decode(const QByteArray& bytes, bool* found) {
    QMap<QString, QString> known;
    if (found)
        *found = false;
    QCborParserError error;
    const QCborValue document = QCborValue::fromCbor(bytes, &error);
    // Nothing of a document that did not parse is looked at: Qt's map of
    // one cut short may hold a key without its value.
    if (error.error != QCborError::NoError || !document.isMap())
        return known;
    const QCborMap top = document.toMap();
    // Only a whole number: QCborValue turns a double too large for one into
    // an integer undefinedly.
    const QCborValue version = top.value(kVersionKey);
    if (!version.isInteger() || version.toInteger() != kVersion)
        return known;
    // Pairs of a file's name and its game folder, one after the other.
    const QCborArray pairs = top.value(kFoldersKey).toArray();
    if (found)
        *found = true;
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
        if (pairs.at(i).isString() && pairs.at(i + 1).isString())
            known.insert(pairs.at(i).toString(), pairs.at(i + 1).toString());
    return known;
}
