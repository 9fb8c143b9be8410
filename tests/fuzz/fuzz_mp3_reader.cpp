// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the program reads of an MP3 without FFmpeg: TagLib's facts for the
// list's tooltip, and the decoder of previews and loudness (libmpg123).
#include "platform/Mp3Decoder.h"
#include "platform/TagLibAudioInspector.h"

#include "FuzzInput.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzInput::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path =
        FuzzInput::asFile(FuzzInput::bytes(data, size), QStringLiteral("song.mp3"));
    TagLibAudioInspector inspector;
    const AudioFileFacts facts = inspector.inspect(path);
    if (facts.lengthMs < 0 || facts.bitrateKbps < 0)
        std::abort();
    Mp3Decoder decoder;
    if (!decoder.open(path, Mp3Decoder::Samples::Float32))
        return 0;
    if (decoder.sampleRate() <= 0 || decoder.channels() <= 0)
        std::abort();
    std::vector<char> block(64 * 1024);
    // A few MiB of samples at most: a small input may claim hours.
    for (int blocks = 0; blocks < 64; ++blocks)
        if (decoder.read(block.data(), qint64(block.size())) <= 0)
            break;
    return 0;
}
