// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>

// SHA-256, as fast as the machine allows. Every replacement hashes the song
// and the track it replaces, hundreds of megabytes for a long one; Qt's own
// SHA-256 runs at about 150 MB/s, where the system's crypto library uses the
// processor's SHA instructions at over 1 GB/s. Qt's is the fallback where no
// such library is linked.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(QByteArrayView bytes);
    // The digest as lower-case hex; the object is spent afterwards.
    QString hex();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
