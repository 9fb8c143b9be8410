// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/store/RecordIndex.h"

#include "core/store/RecordFile.h"
#include "platform/FileIdentity.h"
#include "platform/FolderEntries.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace {
const QString kVersionKey = QStringLiteral("version");
const QString kKeysKey = QStringLiteral("keys");
const QString kFoldersKey = QStringLiteral("folders");
// 2: the spelling keys before the folders.
constexpr int kVersion = 2;
constexpr qsizetype kKeyBytes = 8;
// Deeper than any index nests: whatever is skipped in one is bounded too.
constexpr int kSkipDepth = 16;

// The text string the reader is at, whole; false for anything else or a
// string cut short.
bool readText(QCborStreamReader& reader, QString& text) {
    text.clear();
    if (!reader.isString())
        return false;
    for (;;) {
        const QCborStreamReader::StringResult<QString> chunk = reader.readString();
        if (chunk.status == QCborStreamReader::Error)
            return false;
        if (chunk.status == QCborStreamReader::EndOfString)
            return true;
        text += chunk.data;
    }
}

// The byte string the reader is at, whole, of at most `most` bytes.
bool readByteString(QCborStreamReader& reader, qsizetype most, QByteArray& bytes) {
    bytes.clear();
    if (!reader.isByteArray())
        return false;
    for (;;) {
        const QCborStreamReader::StringResult<QByteArray> chunk = reader.readByteArray();
        if (chunk.status == QCborStreamReader::Error)
            return false;
        if (chunk.status == QCborStreamReader::EndOfString)
            return true;
        if (chunk.data.size() > most - bytes.size())
            return false;
        bytes += chunk.data;
    }
}

// Every item of the array the reader is at, as pairs of a file's name and
// its game folder; pairs with anything but two strings are left out.
bool readPairs(QCborStreamReader& reader, QMap<QString, QString>& known) {
    if (!reader.enterContainer())
        return false;
    QString name;
    QString folder;
    while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
        const bool named =
            reader.isString() ? readText(reader, name) : (reader.next(kSkipDepth), false);
        if (reader.lastError() != QCborError::NoError || !reader.hasNext())
            break;
        const bool placed =
            reader.isString() ? readText(reader, folder) : (reader.next(kSkipDepth), false);
        // Saved in the map's order: each goes at the end, found there at
        // once, instead of among a thousand names compared with it.
        if (named && placed)
            known.insert(known.cend(), name, folder);
    }
    return reader.lastError() == QCborError::NoError && reader.leaveContainer();
}

// Whether two looks found the same file, or both found none.
bool sameFile(const FileIdentity& one, const FileIdentity& other) {
    return one.valid == other.valid && (!one.valid || one == other);
}

// The spelling keys of the folders in `known`, sorted, each as big-endian
// bytes, so that bytes compare as the numbers do.
QByteArray sortedKeys(const QMap<QString, QString>& known) {
    std::vector<quint64> keys;
    keys.reserve(std::size_t(known.size()));
    for (const QString& folder : known)
        keys.push_back(RecordIndex::spellingKey(folder));
    std::sort(keys.begin(), keys.end());
    QByteArray bytes(qsizetype(keys.size()) * kKeyBytes, Qt::Uninitialized);
    for (std::size_t i = 0; i < keys.size(); ++i)
        qToBigEndian(keys[i], bytes.data() + qsizetype(i) * kKeyBytes);
    return bytes;
}

void save(const QString& path, const QMap<QString, QString>& known);
void save(const QString& path, const QMap<QString, QString>& known) {
    if (known.isEmpty()) {
        QFile::remove(path); // no records, nothing to find them by
        return;
    }
    // An array, not a map: a CBOR map finds each key it is given by looking
    // at every key before it. Written as it goes, without a tree of values
    // made first.
    QByteArray bytes;
    QCborStreamWriter writer(&bytes);
    writer.startMap(3);
    writer.append(kVersionKey);
    writer.append(kVersion);
    // Before the folders, so that a glance reads them without the rest.
    writer.append(kKeysKey);
    writer.append(sortedKeys(known));
    writer.append(kFoldersKey);
    writer.startArray(quint64(known.size()) * 2);
    for (auto it = known.cbegin(); it != known.cend(); ++it) {
        writer.append(it.key());
        writer.append(it.value());
    }
    writer.endArray();
    writer.endMap();
    // Not flushed: an index a power cut loses is made again.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
        if (!file.commit())
            return; // read from the records again next time
    }
}

} // namespace

QByteArray RecordIndex::encodeStamp(const Stamp& stamp) {
    QByteArrayList numbers;
    for (const FileIdentity* identity : {&stamp.folder, &stamp.index, &stamp.additions})
        numbers << QByteArray::number(identity->valid ? 1 : 0)
                << QByteArray::number(identity->device) << QByteArray::number(identity->file)
                << QByteArray::number(identity->size) << QByteArray::number(identity->modifiedNs)
                << QByteArray::number(identity->changedNs);
    return numbers.join(' ') + '\n';
}

std::optional<RecordIndex::Stamp> RecordIndex::decodeStamp(const QByteArray& bytes) {
    const QByteArrayList numbers = bytes.trimmed().split(' ');
    if (numbers.size() != 18)
        return std::nullopt;
    Stamp stamp;
    int at = 0;
    for (FileIdentity* identity : {&stamp.folder, &stamp.index, &stamp.additions}) {
        bool read[6] = {};
        const qint64 valid = numbers[at++].toLongLong(&read[0]);
        identity->device = numbers[at++].toULongLong(&read[1]);
        identity->file = numbers[at++].toULongLong(&read[2]);
        identity->size = numbers[at++].toLongLong(&read[3]);
        identity->modifiedNs = numbers[at++].toLongLong(&read[4]);
        identity->changedNs = numbers[at++].toLongLong(&read[5]);
        if (!std::all_of(std::begin(read), std::end(read), [](bool one) { return one; }) ||
            (valid != 0 && valid != 1))
            return std::nullopt;
        identity->valid = valid == 1;
    }
    return stamp;
}

namespace {
// One record added, as appended to the additions.
QByteArray encodedAddition(const QString& fileName, const QString& gameFolder) {
    QByteArray bytes;
    QCborStreamWriter writer(&bytes);
    writer.startArray(2);
    writer.append(fileName);
    writer.append(gameFolder);
    writer.endArray();
    return bytes;
}
} // namespace

RecordIndex::RecordIndex(QString recordsFolder, QString path)
    : m_folder(std::move(recordsFolder)), m_path(std::move(path)),
      m_additionsPath(m_path + QStringLiteral("-added")),
      m_stampPath(m_path + QStringLiteral("-stamp")) {}

QMap<QString, QString> RecordIndex::folders() const {
    // Most of the time nothing changed since the index last named every
    // record there: it is the answer without the folder being read, which in
    // a store of a thousand games costs more than the rest of a settle.
    if (isCurrent()) {
        bool found = false;
        QMap<QString, QString> known = saved(&found);
        if (found)
            return known;
    }
    // Stamped before it is read: a change while it is read shows next time.
    const FileIdentity stamped = StampFolder(m_folder);
    std::vector<FolderEntry> entries;
    if (!ReadFolderEntries(m_folder, entries))
        return {}; // no record can be read either; the index stays for later
    const QMap<QString, QString> known = saved();
    // Any kind but a folder: a link is read as the record it leads to, and
    // what it is is for the reading to find out.
    const auto isRecord = [](const FolderEntry& entry) {
        return entry.kind != EntryKind::Folder &&
               entry.name.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive);
    };
    // Most of the time the index knows every record there and no other: it
    // is itself the answer.
    qsizetype records = 0;
    bool allKnown = true;
    for (const FolderEntry& entry : entries) {
        if (!isRecord(entry))
            continue;
        ++records;
        if (!known.contains(entry.name)) {
            allKnown = false;
            break;
        }
    }
    if (allKnown && records == known.size()) {
        writeStamp(stamped);
        return known;
    }
    QMap<QString, QString> now;
    bool changed = false;
    bool whole = true;
    for (const FolderEntry& entry : entries) {
        if (!isRecord(entry))
            continue;
        if (const auto it = known.constFind(entry.name); it != known.cend()) {
            now.insert(entry.name, *it);
            continue;
        }
        GameRecord record;
        if (!RecordFile::read(m_folder + u'/' + entry.name, record).ok()) {
            whole = false; // asked again at the next use, which a stamp would spare
            continue;
        }
        now.insert(entry.name, record.gameFolder);
        changed = true;
    }
    if (changed || now.size() != known.size())
        keep(now);
    if (whole)
        writeStamp(stamped);
    return now;
}

bool RecordIndex::isCurrent() const {
    QByteArray bytes;
    bool found = false;
    if (!RecordFile::readBytes(m_stampPath, kMaxStampBytes, bytes, found).ok() || !found)
        return false;
    const std::optional<Stamp> stamp = decodeStamp(bytes);
    return stamp && stamp->folder.valid && sameFile(stamp->folder, IdentityOfFolder(m_folder)) &&
           sameFile(stamp->index, IdentityOf(m_path)) &&
           sameFile(stamp->additions, IdentityOf(m_additionsPath));
}

void RecordIndex::rewritten(bool wasCurrent) const {
    if (wasCurrent)
        writeStamp(StampFolder(m_folder));
}

void RecordIndex::writeStamp(const FileIdentity& stamped) const {
    // A folder changed since it was stamped, or one that cannot be: no stamp
    // says it did not. Nor for a store of no records, which has no index
    // either, and is left without a file of its own.
    const FileIdentity index = IdentityOf(m_path);
    if (!stamped.valid || !index.valid || !sameFile(IdentityOfFolder(m_folder), stamped)) {
        if (QFileInfo::exists(m_stampPath) || QFileInfo(m_stampPath).isSymLink())
            QFile::remove(m_stampPath);
        return;
    }
    // Not flushed: a stamp a power cut loses, or cuts short, has the folder
    // read again.
    if (!RecordFile::overwrite(m_stampPath,
                               encodeStamp({stamped, index, IdentityOf(m_additionsPath)})))
        QFile::remove(m_stampPath);
}

qsizetype RecordIndex::count() const {
    {
        const std::lock_guard<std::mutex> guard(m_guard);
        if (m_cached)
            return m_known.size();
    }
    if (const std::optional<Glance> seen = glance())
        return seen->count();
    return folders().size();
}

void RecordIndex::add(const QString& fileName, const QString& gameFolder, bool wasCurrent) const {
    // The index named every record before this one was made, so not this
    // one: appended without the index being read whole, which in a store of
    // a thousand games was most of what a game new to it cost.
    if (wasCurrent && appendAddition(fileName, gameFolder)) {
        rewritten(wasCurrent);
        return;
    }
    bool found = false;
    QMap<QString, QString> known = saved(&found);
    if (!found) {
        folders(); // made from the records, this one with them
        return;
    }
    if (const auto it = known.constFind(fileName); it != known.cend() && *it == gameFolder) {
        rewritten(wasCurrent);
        return;
    }
    known.insert(fileName, gameFolder);
    // Appended, not saved whole: a store of a thousand games made each game
    // new to it write the index of all of them again. Folded into the index
    // once there are enough additions to read.
    qsizetype additions = 0;
    {
        const std::lock_guard<std::mutex> guard(m_guard);
        additions = m_additions;
    }
    if (additions >= kAdditionsBeforeFolding ||
        !RecordFile::append(m_additionsPath, encodedAddition(fileName, gameFolder))) {
        keep(known);
        rewritten(wasCurrent);
        return;
    }
    const FileIdentity appended = IdentityOf(m_additionsPath);
    {
        const std::lock_guard<std::mutex> guard(m_guard);
        m_seenAdditions = appended;
        m_known = known;
        ++m_additions;
    }
    rewritten(wasCurrent);
}

bool RecordIndex::appendAddition(const QString& fileName, const QString& gameFolder) const {
    QByteArray bytes;
    bool read = false;
    if (!RecordFile::readBytes(m_additionsPath, kMaxBytes, bytes, read).ok())
        return false;
    QMap<QString, QString> added;
    if (read && decodeAdditions(bytes, added) >= kAdditionsBeforeFolding)
        return false; // folded into the index
    const FileIdentity saved = IdentityOf(m_path);
    const FileIdentity before = IdentityOf(m_additionsPath);
    if (!saved.valid || !RecordFile::append(m_additionsPath, encodedAddition(fileName, gameFolder)))
        return false;
    const FileIdentity after = IdentityOf(m_additionsPath);
    const std::lock_guard<std::mutex> guard(m_guard);
    // What was read here before stays what the files hold, with this one.
    if (m_cached && sameFile(saved, m_seen) && sameFile(before, m_seenAdditions)) {
        m_known.insert(fileName, gameFolder);
        m_seenAdditions = after;
        ++m_additions;
    } else {
        m_cached = false;
    }
    return true;
}

// A settle reads the index and the replacement after it adds to it: read
// once, while the files are the ones read. Whatever it gives is checked
// against the records' names as ever, so one taken for unchanged when it is
// not only has some records read again.
QMap<QString, QString> RecordIndex::saved(bool* found) const {
    // Looked at before they are read: a file changed in between is then read
    // again next time, never taken for the one seen.
    const FileIdentity seen = IdentityOf(m_path);
    const FileIdentity seenAdditions = IdentityOf(m_additionsPath);
    {
        const std::lock_guard<std::mutex> guard(m_guard);
        if (m_cached && sameFile(seen, m_seen) && sameFile(seenAdditions, m_seenAdditions)) {
            if (found)
                *found = true;
            return m_known;
        }
    }
    bool there = false;
    QMap<QString, QString> known;
    QByteArray bytes;
    bool read = false;
    if (RecordFile::readBytes(m_path, kMaxBytes, bytes, read).ok() && read)
        known = decode(bytes, &there);
    qsizetype additions = 0;
    if (there && RecordFile::readBytes(m_additionsPath, kMaxBytes, bytes, read).ok() && read)
        additions = decodeAdditions(bytes, known);
    if (found)
        *found = there;
    const std::lock_guard<std::mutex> guard(m_guard);
    m_cached = there;
    m_seen = seen;
    m_seenAdditions = seenAdditions;
    m_known = there ? known : QMap<QString, QString>();
    m_additions = additions;
    return known;
}

void RecordIndex::keep(const QMap<QString, QString>& known) const {
    save(m_path, known);
    QFile::remove(m_additionsPath); // in the index now
    const FileIdentity now = IdentityOf(m_path);
    const std::lock_guard<std::mutex> guard(m_guard);
    m_cached = now.valid;
    m_seen = now;
    m_seenAdditions = IdentityOf(m_additionsPath);
    m_known = known;
    m_additions = 0;
}

qsizetype RecordIndex::decodeAdditions(const QByteArray& bytes, QMap<QString, QString>& known) {
    // A sequence of pairs, each of a file's name and its game folder, up to
    // the first that is not one: a power cut may cut the last short. A
    // reader for each: QCborStreamReader reads one item at the top.
    qsizetype whole = 0;
    qsizetype offset = 0;
    QString name;
    QString folder;
    while (offset < bytes.size()) {
        QCborStreamReader reader(bytes.constData() + offset, bytes.size() - offset);
        if (!reader.isArray() || !reader.isLengthKnown() || reader.length() != 2 ||
            !reader.enterContainer() || !readText(reader, name) || !readText(reader, folder) ||
            !reader.leaveContainer() || reader.currentOffset() <= 0)
            break;
        offset += reader.currentOffset();
        known.insert(name, folder);
        ++whole;
    }
    return whole;
}

QMap<QString, QString> RecordIndex::decode(const QByteArray& bytes, bool* found) {
    if (found)
        *found = false;
    // Read as a stream: the tree of values QCborValue makes first cost more
    // than everything else a settle does with an index of a thousand games.
    QCborStreamReader reader(bytes);
    if (!reader.isMap() || !reader.enterContainer())
        return {};
    std::optional<qint64> version;
    QMap<QString, QString> known;
    bool sawFolders = false;
    QString key;
    while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
        const bool named =
            reader.isString() ? readText(reader, key) : (reader.next(kSkipDepth), false);
        if (reader.lastError() != QCborError::NoError || !reader.hasNext())
            return {};
        // The first of a key counts, as for a map read whole.
        if (named && key == kVersionKey && !version) {
            // Only a whole number: a double too large for one is no version.
            version = reader.isInteger() ? qint64(reader.toInteger()) : -1;
            reader.next(kSkipDepth);
        } else if (named && key == kFoldersKey && !sawFolders) {
            sawFolders = true;
            if (reader.isArray()) {
                if (!readPairs(reader, known))
                    return {};
            } else {
                reader.next(kSkipDepth);
            }
        } else {
            reader.next(kSkipDepth);
        }
    }
    // Nothing of a document that did not parse whole counts.
    if (reader.lastError() != QCborError::NoError || !reader.leaveContainer() ||
        version != kVersion)
        return {};
    if (found)
        *found = true;
    return known;
}

quint64 RecordIndex::spellingKey(const QString& folder) {
    // Each character folded as a comparison that ignores letter case folds
    // it, one for one, so that two folders alike but for case have one key.
    QByteArray folded;
    folded.reserve(folder.size() * 4);
    const qsizetype size = folder.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t point = folder.at(i).unicode();
        if (QChar::isHighSurrogate(point) && i + 1 < size && folder.at(i + 1).isLowSurrogate()) {
            point = QChar::surrogateToUcs4(folder.at(i), folder.at(i + 1));
            ++i;
        }
        const char32_t low = QChar::toCaseFolded(point);
        char bytes[4];
        qToBigEndian(quint32(low), bytes);
        folded.append(bytes, 4);
    }
    const QByteArray digest = QCryptographicHash::hash(folded, QCryptographicHash::Sha256);
    return qFromBigEndian<quint64>(digest.constData());
}

std::optional<RecordIndex::Glance> RecordIndex::glance() const {
    if (!isCurrent())
        return std::nullopt;
    Glance seen;
    seen.saved = IdentityOf(m_path);
    QByteArray bytes;
    bool read = false;
    if (!seen.saved.valid || !RecordFile::readBytes(m_path, kMaxBytes, bytes, read).ok() || !read)
        return std::nullopt;
    std::optional<QByteArray> keys = decodeSpellingKeys(bytes);
    if (!keys)
        return std::nullopt;
    seen.spellingKeys = std::move(*keys);
    if (!RecordFile::readBytes(m_additionsPath, kMaxBytes, bytes, read).ok())
        return std::nullopt;
    if (read)
        decodeAdditions(bytes, seen.additions);
    return seen;
}

std::optional<QByteArray> RecordIndex::decodeSpellingKeys(const QByteArray& bytes) {
    // The version, then the keys: what follows is not read.
    QCborStreamReader reader(bytes);
    if (!reader.isMap() || !reader.enterContainer())
        return std::nullopt;
    QString key;
    QByteArray keys;
    if (!readText(reader, key) || key != kVersionKey || !reader.isInteger() ||
        reader.toInteger() != kVersion || !reader.next() || !readText(reader, key) ||
        key != kKeysKey || !readByteString(reader, kMaxBytes, keys) || keys.size() % kKeyBytes != 0)
        return std::nullopt;
    for (qsizetype at = kKeyBytes; at < keys.size(); at += kKeyBytes)
        if (std::memcmp(keys.constData() + at - kKeyBytes, keys.constData() + at, kKeyBytes) > 0)
            return std::nullopt; // not as saved
    return keys;
}

qsizetype RecordIndex::Glance::count() const {
    return spellingKeys.size() / kKeyBytes + additions.size();
}

qsizetype RecordIndex::Glance::savedWithKey(quint64 key) const {
    char wanted[kKeyBytes];
    qToBigEndian(key, wanted);
    qsizetype low = 0;
    qsizetype high = spellingKeys.size() / kKeyBytes;
    const auto at = [&](qsizetype i) {
        return std::memcmp(spellingKeys.constData() + i * kKeyBytes, wanted, kKeyBytes);
    };
    while (low < high) { // the first not below
        const qsizetype middle = low + (high - low) / 2;
        if (at(middle) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    qsizetype count = 0;
    for (qsizetype i = low; i < spellingKeys.size() / kKeyBytes && at(i) == 0; ++i)
        ++count;
    return count;
}
