// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/SongEditStore.h"

#include "core/FileDigest.h"
#include "core/store/GameRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString SongEditStore::folderBeside(const QString& originalsRoot) {
    return QFileInfo(originalsRoot).absolutePath() + QStringLiteral("/edits");
}

QString SongEditStore::fileOf(const QString& sha256) const {
    // Not a regular expression: this runs on work threads, and PCRE's
    // per-thread stack is freed at a std::thread's end on Windows after
    // what it needs is gone.
    if (m_folder.isEmpty() || !IsDigest(sha256))
        return {};
    return m_folder + u'/' + sha256 + QStringLiteral(".json");
}

std::optional<SongEdit> SongEditStore::find(const QString& sha256) const {
    const QString path = fileOf(sha256);
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || info.isSymLink() || info.size() > kMostEncodedBytes ||
        !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return DecodeSongEdit(file.read(kMostEncodedBytes + 1));
}

std::optional<SongEdit> SongEditStore::findForSong(const QString& songPath) const {
    // Most users never edit a song: a large one is not read for nothing.
    if (m_folder.isEmpty() || QDir(m_folder).isEmpty())
        return std::nullopt;
    QString sha256;
    if (!Sha256OfFile(songPath, sha256).ok())
        return std::nullopt;
    return find(sha256);
}

Result SongEditStore::keep(const QString& sha256, const SongEdit& edit) const {
    const QString path = fileOf(sha256);
    if (path.isEmpty())
        return {Failure::StoreUnwritable, QStringLiteral("no digest"), m_folder};
    if (edit.isNone()) {
        if (QFileInfo(path).exists() && !QFile::remove(path))
            return {Failure::StoreUnwritable, QStringLiteral("cannot remove"), path};
        return {};
    }
    if (!QDir().mkpath(m_folder))
        return {Failure::StoreUnwritable, QStringLiteral("cannot make the folder"), m_folder};
    // Put in place whole, by a rename: a file cut short is never this one.
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    const QByteArray bytes = EncodeSongEdit(edit);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return {Failure::StoreUnwritable, file.errorString(), path};
    return {};
}
