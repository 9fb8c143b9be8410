// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// What the system says identifies one file as it is now, without reading it:
// which file it is (device and inode, or volume serial and file ID), its size,
// and when its bytes and its metadata last changed. A rewrite that keeps the
// size and puts the old modification time back (cp, then touch -r) still
// moves the change time, which no program can set, so two equal identities
// mean the same bytes as far as anyone can tell without hashing.
struct FileIdentity {
    bool valid = false; // a regular file that could be looked at
    quint64 device = 0;
    quint64 file = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    quint64 links = 0; // names the file has, this one included

    bool operator==(const FileIdentity& other) const {
        return valid && other.valid && device == other.device && file == other.file &&
               size == other.size && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
    }
};

// The identity of the regular file at `path`, not following a link there
// (or, with `followLinks`, of the file a link there shows); invalid for
// anything else or anything that cannot be looked at.
FileIdentity IdentityOf(const QString& path, bool followLinks = false);
