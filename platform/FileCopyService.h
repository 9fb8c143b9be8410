// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Failure.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

// Called on the copying thread with the source's total size and the bytes
// copied so far: once before the first byte and after every chunk. Stop
// cancels the copy before the next chunk.
using CopyProgressRoutine = std::function<Progress(std::int64_t total, std::int64_t copied)>;

// Single bytes of the source written with another value, sorted by offset:
// how a copy can differ from its source in a few places (an MP3's gain
// fields) without a second pass over the file.
struct BytePatch {
    std::int64_t offset = 0;
    std::uint8_t value = 0;
};
using BytePatches = std::vector<BytePatch>;

// Applies the patches that fall in the `size` bytes at `offset` of the source.
inline void ApplyBytePatches(const BytePatches& patches, std::int64_t offset, char* data,
                             std::int64_t size) {
    auto patch =
        std::lower_bound(patches.begin(), patches.end(), offset,
                         [](const BytePatch& p, std::int64_t at) { return p.offset < at; });
    for (; patch != patches.end() && patch->offset < offset + size; ++patch)
        data[patch->offset - offset] = char(patch->value);
}

// Asked once a copy is whole on disk, just before it takes the target's name:
// a failure keeps the target as it was, removes the copy and is the copy's
// result. How work that must be done before a target changes (keeping what it
// holds) runs while the copy is written.
using CommitCheck = std::function<Result()>;

// Replaces a file with a copy of another one, or with a symbolic link.
class FileCopyService {
public:
    virtual ~FileCopyService() = default;

    // Makes `target` a regular file holding a copy of `source`. The new file is
    // written beside the target and renamed over the target's name only once it
    // is whole on disk; on any failure the target is left exactly as it was. A
    // target that is a symbolic link is replaced itself: the file it points to
    // is never written. The target's mode and owner are kept where allowed.
    // With `patches`, the copy holds the source's bytes changed as they say;
    // with `beforeCommit`, the copy takes the target's place only if it agrees.
    virtual Result copyReplacing(const QString& source, const QString& target,
                                 const CopyProgressRoutine& progress,
                                 const BytePatches& patches = {},
                                 const CommitCheck& beforeCommit = {}) = 0;

    // Makes `target` a symbolic link holding `linkText`, atomically as above.
    virtual Result linkReplacing(const QString& linkText, const QString& target) = 0;

    // Whether `target` may be replaced now, asked before any other work so a
    // refusal costs nothing: on Windows a file another program (the running
    // game) holds open cannot be. Elsewhere nothing is known before trying.
    virtual Result checkReplaceable(const QString& /*target*/) { return {}; }
};
