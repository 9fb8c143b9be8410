// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/PictureSize.h"

namespace {
quint32 bigEndian(QByteArrayView bytes, qsizetype at, int count) {
    quint32 value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

std::optional<PictureSize> pngSize(QByteArrayView bytes) {
    // The signature, then the first chunk, which must be IHDR (13 bytes):
    // width and height, four bytes each.
    if (bytes.size() < 8 + 8 + 13 || bytes.sliced(12, 4) != QByteArrayView("IHDR") ||
        bigEndian(bytes, 8, 4) != 13)
        return std::nullopt;
    const quint32 width = bigEndian(bytes, 16, 4);
    const quint32 height = bigEndian(bytes, 20, 4);
    if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff)
        return std::nullopt;
    return PictureSize{QStringLiteral("PNG"), int(width), int(height)};
}

// A frame header's marker: SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC).
bool isFrameHeader(quint8 marker) {
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

std::optional<PictureSize> jpegSize(QByteArrayView bytes) {
    qsizetype at = 2; // after SOI
    while (at + 4 <= bytes.size()) {
        if (quint8(bytes[at]) != 0xff)
            return std::nullopt;
        const quint8 marker = quint8(bytes[at + 1]);
        if (marker == 0xff) { // fill byte
            ++at;
            continue;
        }
        // Markers without a length: standalone, or the data's start (no
        // frame header came before it).
        if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            at += 2;
            continue;
        }
        if (marker == 0xda || marker == 0xd9)
            return std::nullopt;
        const quint32 length = bigEndian(bytes, at + 2, 2);
        if (length < 2)
            return std::nullopt;
        if (isFrameHeader(marker)) {
            // Length, precision, height, width.
            if (length < 7 || at + 9 > bytes.size())
                return std::nullopt;
            const int height = int(bigEndian(bytes, at + 5, 2));
            const int width = int(bigEndian(bytes, at + 7, 2));
            if (width == 0 || height == 0)
                return std::nullopt;
            return PictureSize{QStringLiteral("JPEG"), width, height};
        }
        at += 2 + qsizetype(length);
    }
    return std::nullopt;
}
} // namespace

std::optional<PictureSize> ReadPictureSize(QByteArrayView bytes) {
    if (bytes.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8)))
        return pngSize(bytes);
    if (bytes.size() >= 2 && quint8(bytes[0]) == 0xff && quint8(bytes[1]) == 0xd8)
        return jpegSize(bytes);
    return std::nullopt;
}
