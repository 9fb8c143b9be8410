// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later
// MPEG audio frame headers, the encoder's summary frame and the search for a
// stream of frames, over any bytes.
#include "platform/MpegFrames.h"
#include "platform/MpegSideInfo.h"

#include "FuzzInput.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray input = FuzzInput::bytes(data, size);
    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly);
    if (const std::optional<MpegStreamStart> start = FindMpegStream(buffer))
        (void)start;
    const auto* bytes = reinterpret_cast<const unsigned char*>(input.constData());
    for (qsizetype at = 0; at + 4 <= input.size(); ++at) {
        const std::optional<MpegFrameHeader> header = ParseMpegFrameHeader(bytes + at);
        if (!header)
            continue;
        (void)IsMpegInfoFrame(bytes + at, input.size() - at, *header);
        (void)GranulesOf(*header);
        const int sideInfo = header->sideInfoOffset() + header->sideInfoBytes();
        if (at + sideInfo <= input.size())
            (void)MpegFrameCrc(bytes + at, bytes + at + header->sideInfoOffset(),
                               header->sideInfoBytes());
    }
    return 0;
}
