// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The songs module (FFmpeg's libraries) over any file under any of the names
// a song has: probed, then decoded to the track's format, bounded.
#include "platform/SongDecoder.h"

#include "FuzzInput.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzInput::startApplication(argc, argv);
    if (!SongDecoder::available())
        std::abort(); // the module is not beside the target: nothing would be fuzzed
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte picks the name: FFmpeg goes by the name as well as the bytes.
    static const char* const kNames[] = {"song.mp3", "song.flac", "song.ogg", "song.opus",
                                         "song.wav", "song.aiff", "song.m4a", "song.bin"};
    const QString path =
        FuzzInput::asFile(FuzzInput::bytes(data + 1, size - 1),
                          QString::fromLatin1(kNames[data[0] % std::size(kNames)]));
    SongFormat format;
    if (!SongDecoder::probe(path, format).ok())
        return 0;
    if (format.sampleRate < 8000 || format.sampleRate > 192000 || format.channels < 1 ||
        format.channels > 8)
        std::abort(); // a format no song has got through
    qint64 frames = 0;
    (void)SongDecoder::decode(path, 44100, 2, [&frames](const float* samples, int n) {
        for (int i = 0; i < 2 * n; ++i)
            if (!std::isfinite(samples[i]))
                std::abort();
        frames += n;
        // Ten minutes of sound is enough of any input.
        return frames < 600 * 44100;
    });
    return 0;
}
