// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Failure.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct zip;

// A zip file read through libzip. Nothing in it is trusted: an entry is found
// by its exact name, and read with a bound on how much it may give.
class ZipReader {
public:
    ZipReader();
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // PackUnreadable when the file cannot be read or is no zip file, with
    // libzip's words.
    Result open(const QString& path);
    qint64 entryCount() const;

    struct Entry {
        qint64 index = -1;
        qint64 size = -1;      // as the zip's directory says; reading checks it
        bool readable = false; // neither encrypted nor compressed in a way libzip cannot read
    };
    // The entry of exactly this name (UTF-8, as zip files spell names).
    std::optional<Entry> find(const QString& name) const;

    // Hands the entry's bytes to `sink` block by block, at most `limit` of them:
    // an entry that gives more, less than its directory says, or fails its
    // CRC is PackSongDamaged. `sink` returns false to stop (the result is then
    // whatever `stopped` says).
    Result read(const Entry& entry, qint64 limit,
                const std::function<bool(QByteArrayView block)>& sink,
                const std::function<Result()>& stopped);

private:
    zip* m_zip = nullptr;
    QString m_path;
};

// A zip file written through libzip: nothing is written until commit(), which
// writes a new file beside the target and renames it into place.
class ZipWriter {
public:
    ZipWriter();
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // PackUnwritable with libzip's words.
    Result create(const QString& path);
    // Adds `file` under `name`, stored as it is (songs do not compress).
    Result addFile(const QString& name, const QString& file);
    // Adds `bytes` under `name`, compressed.
    Result addBytes(const QString& name, const QByteArray& bytes);
    // Writes the zip file. `progress` gets the share written so far (0 to 1)
    // and returns false to stop: nothing is then left behind.
    Result commit(const std::function<bool(double done)>& progress);

private:
    Result failed(const QString& detail = {});

    zip* m_zip = nullptr;
    QString m_path;
    std::function<bool(double)> m_progress;
    bool m_stopped = false;
};
