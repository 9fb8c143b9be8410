// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/WavFile.h"

#include <QByteArray>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {
// Builds a whole 16-bit WAV in memory, then saves it in one step. WriteWavFile lays out header and
// samples through put16 and put32, which append little-endian fields whatever the machine's byte
// order. An existing file at the path is replaced only by the final commit.
void put16(QByteArray& bytes, quint16 value) {
    value = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&value), 2);
}
void put32(QByteArray& bytes, quint32 value) {
    value = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&value), 4);
}
} // namespace

bool WriteWavFile(const QString& path, const std::vector<float>& samples, int sampleRate,
                  int channels) {
    // A RIFF chunk's size is 32 bits.
    if (samples.size() * 2 > 0xFFFFFF00ULL || sampleRate <= 0 || channels <= 0)
        return false;
    const auto dataBytes = quint32(samples.size() * 2);
    QByteArray bytes;
    bytes.reserve(qsizetype(44 + dataBytes));
    bytes.append("RIFF");
    // The header less its first 8 bytes, plus the samples; the size check above keeps this sum
    // within 32 bits.
    put32(bytes, 36 + dataBytes);
    bytes.append("WAVEfmt ");
    put32(bytes, 16);
    put16(bytes, 1); // PCM
    put16(bytes, quint16(channels));
    put32(bytes, quint32(sampleRate));
    put32(bytes, quint32(sampleRate * channels * 2));
    put16(bytes, quint16(channels * 2));
    put16(bytes, 16);
    bytes.append("data");
    put32(bytes, dataBytes);
    // Clamped first, as 1.5 would scale to 49151 and wrap to a negative sample.
    for (const float sample : samples)
        put16(bytes, quint16(qint16(std::lround(std::clamp(sample, -1.0F, 1.0F) * 32767))));
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}
