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

// The folder at `path` as IdentityOf tells a file, not following a link
// there; invalid for anything else.
FileIdentity IdentityOfFolder(const QString& path);

// Sets the modification time of the folder at `path` to now, to the
// nanosecond, and tells its identity after. A file system stamps a change
// with the time of the clock's last tick, milliseconds coarse, so a change
// made within the tick after another would leave the folder's times as
// they were; after this, any change shows as another identity. Invalid
// where the file system cannot keep the time as it was set, near enough
// (exFAT keeps 10 ms, FAT two seconds), and on Windows, which is not asked:
// there no identity of the folder says that nothing in it changed.
FileIdentity StampFolder(const QString& path);
