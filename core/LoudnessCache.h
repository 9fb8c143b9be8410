// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Loudness.h"
#include "platform/FileIdentity.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>
#include <optional>

// The loudness of files already measured in this run, by path, size and
// modification time, so a file is decoded once however often it is shown;
// and, given a folder to remember in, of every file ever measured, by the
// SHA-256 of its bytes, so a game's track is decoded once on any path and in
// any run (hashing costs a small part of decoding), and each path's digest
// with the file's identity, so a file unchanged since is not even hashed
// again. Safe from any thread.
// The lines the cache below remembers, read back as the input they are (the
// data folder is anyone's to write): nothing for a line that is not whole or
// holds a number out of bounds.
namespace LoudnessLines {
// "LUFS peak" ("silent peak" for no sound).
std::optional<Loudness> readLoudness(const QByteArray& line);
// "device file size modified changed sha256": a file's identity when its
// digest was taken.
struct PathRecord {
    FileIdentity identity;
    QString sha256;
};
std::optional<PathRecord> readPathRecord(const QByteArray& line);
} // namespace LoudnessLines

class LoudnessCache {
public:
    // Remembers in `folder` from now on (one small file per content, created
    // on demand); what is there is read as input: anything unexpected is
    // measured again. Set before the cache is shared with other threads.
    void rememberIn(const QString& folder) { m_folder = folder; }

    // The folder a data folder's loudness is remembered in, beside the
    // originals store whose root is `originalsRoot`.
    static QString folderBeside(const QString& originalsRoot);

    std::optional<Loudness> find(const QString& path) const;
    // The loudness remembered for the bytes whose digest is `sha256`, when
    // some file of those bytes was measured; measures nothing.
    std::optional<Loudness> findByDigest(const QString& sha256) const { return recall(sha256); }
    // The SHA-256 `path` had when it was last hashed here, while it is still
    // that file; empty when it was not hashed, or changed since. Hashes
    // nothing.
    QString knownDigest(const QString& path) const;
    // Measures `path` unless it is known; what a failed measurement found is
    // not kept (the file may be fixed).
    Result measure(const QString& path, Loudness& loudness,
                   const std::function<bool()>& keepGoing = {},
                   const MeasureProgress& progress = {});

private:
    // What a file was when it was measured: a file changed since is not it.
    struct Measured {
        qint64 size = 0;
        qint64 modifiedMs = 0;
        Loudness loudness;
    };
    struct FileState {
        qint64 size = 0;
        qint64 modifiedMs = 0;
    };
    static std::optional<FileState> stateOf(const QString& path);
    // By absolute path: a file never measured is answered without looking at
    // the disk, which the window asks for thousands of tracks at a time.
    static QString keyOf(const QString& path);

    // The remembered loudness of the bytes whose digest is `sha256`.
    std::optional<Loudness> recall(const QString& sha256) const;
    void remember(const QString& sha256, const Loudness& loudness) const;
    // The digest `path` had when it was hashed here, if it is still the file
    // of `identity` it was then; empty otherwise.
    QString digestOf(const QString& path, const FileIdentity& identity) const;
    void rememberDigest(const QString& path, const FileIdentity& identity,
                        const QString& sha256) const;
    QString pathRecordOf(const QString& path) const;

    QString m_folder;
    mutable QMutex m_mutex;
    QHash<QString, Measured> m_known;
};
