// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The lossless gain change over any file: it refuses, or its change undone
// gives the same bytes back (but for CRCs, which it writes right), and done
// again gives the same file again.
#include "core/Mp3GainChange.h"

#include "FuzzInput.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzInput::startApplication(argc, argv);
    return 0;
}

namespace {
QByteArray patched(QByteArray bytes, const GainChange& change) {
    ApplyBytePatches(change.patches, 0, bytes.data(), bytes.size());
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte asks for the steps, -16 to +15.
    const int steps = int(data[0] % 32) - 16;
    const QByteArray original = FuzzInput::bytes(data + 1, size - 1);
    GainChange there;
    if (!PlanGainChange(FuzzInput::asFile(original, QStringLiteral("song.mp3")), steps, there).ok())
        return 0;
    const QByteArray changed = patched(original, there);
    GainChange back;
    if (!PlanGainChange(FuzzInput::asFile(changed, QStringLiteral("song.mp3")), -there.steps, back)
             .ok())
        std::abort(); // what it wrote, it cannot read
    const QByteArray restored = patched(changed, back);
    if (restored.size() != original.size())
        std::abort();
    // Only bytes the change wrote may differ: a CRC that was wrong before.
    std::vector<bool> touched(size_t(original.size()), false);
    for (const BytePatch& patch : there.patches)
        touched[size_t(patch.offset)] = true;
    for (qsizetype i = 0; i < original.size(); ++i)
        if (restored[i] != original[i] && !touched[size_t(i)])
            std::abort();
    GainChange again;
    if (!PlanGainChange(FuzzInput::asFile(restored, QStringLiteral("song.mp3")), there.steps, again)
             .ok() ||
        patched(restored, again) != changed)
        std::abort(); // the change is not the same twice
    return 0;
}
