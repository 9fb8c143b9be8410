// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Failure.h"

#include <QString>

#include <chrono>
#include <memory>

class QLockFile;

// One of the store's lock files (QLockFile, which notices a holder on this
// computer that died), held for as long as the object lives. Waiting is
// always bounded: a live holder is waited for up to `patience`; a lock file
// that cannot be checked (empty, written on another computer, a folder or
// anything but a file in its place, unreadable) is given a moment, in case
// its holder is just writing it, and then reported rather than waited on.
class StoreLock {
public:
    StoreLock(const QString& path, std::chrono::milliseconds patience);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    bool held() const { return m_held; }
    // Nothing when held; otherwise StoreLocked, naming the lock file, with
    // what it says of its holder (process, host, how long) or why it cannot
    // be checked, in `detail`.
    const Result& result() const { return m_result; }

private:
    std::unique_ptr<QLockFile> m_file;
    bool m_held = false;
    Result m_result;
};
