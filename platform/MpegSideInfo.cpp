// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Hand-written: libmpg123 decodes the side information but offers no way to
// read or rewrite its fields.

#include "platform/MpegSideInfo.h"

unsigned ReadSideInfoBits(const uchar* data, int bit, int count) {
    const int byte = bit / 8;
    const quint32 window =
        quint32(data[byte]) << 16 | quint32(data[byte + 1]) << 8 | data[byte + 2];
    return (window >> (24 - bit % 8 - count)) & ((1u << count) - 1);
}

void WriteSideInfoBits(uchar* data, int bit, int count, unsigned value) {
    const int byte = bit / 8;
    const int shift = 24 - bit % 8 - count;
    const quint32 mask = ((1u << count) - 1) << shift;
    quint32 window = quint32(data[byte]) << 16 | quint32(data[byte + 1]) << 8 | data[byte + 2];
    window = (window & ~mask) | ((quint32(value) << shift) & mask);
    data[byte] = uchar(window >> 16);
    data[byte + 1] = uchar(window >> 8);
    data[byte + 2] = uchar(window);
}

quint16 MpegFrameCrc(const uchar* header, const uchar* sideInfo, int sideInfoBytes) {
    quint16 crc = 0xFFFF;
    auto add = [&crc](uchar byte) {
        for (int i = 7; i >= 0; --i) {
            const bool top = (crc & 0x8000) != 0;
            const bool bit = ((byte >> i) & 1) != 0;
            crc = quint16(crc << 1);
            if (top != bit)
                crc ^= 0x8005;
        }
    };
    add(header[2]);
    add(header[3]);
    for (int i = 0; i < sideInfoBytes; ++i)
        add(sideInfo[i]);
    return crc;
}

MpegGranules GranulesOf(const MpegFrameHeader& header) {
    const int channels = header.mono ? 1 : 2;
    MpegGranules g;
    // main_data_begin, private bits and (MPEG-1) scfsi come first; then each
    // granule of each channel: 59 bits in MPEG-1, 63 in MPEG-2 and 2.5.
    const bool mpeg1 = header.version == 10;
    const int first = mpeg1 ? (header.mono ? 18 : 20) : (header.mono ? 9 : 10);
    const int each = mpeg1 ? 59 : 63;
    g.count = (mpeg1 ? 2 : 1) * channels;
    for (int i = 0; i < g.count; ++i)
        g.start[size_t(i)] = first + i * each;
    return g;
}
