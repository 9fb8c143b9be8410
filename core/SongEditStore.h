// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/SongEdit.h"
#include "platform/Failure.h"

#include <QString>

#include <optional>

// The edits of songs, by the SHA-256 of each song's bytes, one small file
// each in a folder of the data folder: an edit follows its song to any path
// and into any later run. What is there is input like the rest of the data
// folder: a file that is not an edit (or a link, or too large) is no edit.
class SongEditStore {
public:
    explicit SongEditStore(QString folder) : m_folder(std::move(folder)) {}
    // The folder a data folder's edits are kept in, beside the originals
    // store whose root is `originalsRoot`.
    static QString folderBeside(const QString& originalsRoot);

    // The edit kept for the song whose digest is `sha256` (64 hexadecimal
    // digits, lower case); none when there is none, or `sha256` is no digest.
    std::optional<SongEdit> find(const QString& sha256) const;
    // The edit kept for the song at `songPath`, by its bytes; none when
    // there is none (or it cannot be read). Nothing is read when nothing is
    // kept at all.
    std::optional<SongEdit> findForSong(const QString& songPath) const;
    // Keeps `edit` for that song, or forgets its edit when `edit` is none.
    // StoreUnwritable when the file cannot be written or removed.
    Result keep(const QString& sha256, const SongEdit& edit) const;

private:
    // The file of `sha256`; empty for anything but a digest.
    QString fileOf(const QString& sha256) const;

    QString m_folder;
};
