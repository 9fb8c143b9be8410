// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>

// A real MP3 of `size` bytes for the benchmarks: the test tone's frames over
// and over, as a long song would have them, so the MP3 check reads it as
// music. Sizes that differ give files that differ.
inline bool makeMp3(const QString& path, const QString& tone, qint64 size) {
    constexpr qint64 kBlock = 4 * 1024 * 1024;
    QFile in(tone);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray frames = in.readAll();
    QByteArray block;
    while (block.size() < kBlock)
        block += frames;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (qint64 left = size; left > 0; left -= block.size())
        file.write(block.constData(), std::min<qint64>(left, block.size()));
    return file.flush();
}
