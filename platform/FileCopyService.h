// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Failure.h"

#include <QString>

#include <cstdint>
#include <functional>

// Called on the copying thread with the source's total size and the bytes
// copied so far: once before the first byte and after every chunk. Stop
// cancels the copy before the next chunk.
using CopyProgressRoutine = std::function<Progress(std::int64_t total, std::int64_t copied)>;

// Replaces a file with a copy of another one, or with a symbolic link.
class FileCopyService {
public:
    virtual ~FileCopyService() = default;

    // Makes `target` a regular file holding a copy of `source`. The new file is
    // written beside the target and renamed over the target's name only once it
    // is whole on disk; on any failure the target is left exactly as it was. A
    // target that is a symbolic link is replaced itself: the file it points to
    // is never written. The target's mode and owner are kept where allowed.
    virtual Result copyReplacing(const QString& source, const QString& target,
                                 const CopyProgressRoutine& progress) = 0;

    // Makes `target` a symbolic link holding `linkText`, atomically as above.
    virtual Result linkReplacing(const QString& linkText, const QString& target) = 0;
};
