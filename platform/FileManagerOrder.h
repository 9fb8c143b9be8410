// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QCollator>
#include <QString>
#include <QStringList>

#include <memory>

// Puts names in the order a file manager lists them: letter case ignored,
// runs of digits compared as numbers (track2 before track10), and names equal
// that way in code-point order.
//
// Names are given one by one as a folder is read. Each name's collation key
// takes about as long to make as reading a few folder entries, so once a
// folder turns out to hold many wanted names, the keys are made on a thread
// of its own while the caller goes on reading: the caller's core stays busy
// with the read (a thread started on an idle core runs it slower), and by
// the end of the read the keys are made. A folder of few names starts no
// thread.
// The collator of that order: letter case ignored, numbers as numbers. A
// QCollator may be used by one thread only: each makes its own.
QCollator FileManagerCollator();

class FileManagerOrder {
public:
    FileManagerOrder();
    ~FileManagerOrder();
    FileManagerOrder(const FileManagerOrder&) = delete;
    FileManagerOrder& operator=(const FileManagerOrder&) = delete;

    void add(QString name);
    // Every name given, in order; the object is empty afterwards.
    QStringList take();

private:
    struct Keying;
    void handOver();

    QStringList m_batch;
    std::unique_ptr<Keying> m_keying;
};
