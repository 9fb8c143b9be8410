// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// What a progress routine returns to let the copy go on.
inline constexpr int kProgressContinue = 0;

// Called on the copying thread with the source's total size and the bytes
// copied so far: once before the first byte and after every chunk. Any result
// other than kProgressContinue cancels the copy before the next chunk.
using CopyProgressRoutine = std::function<int(std::int64_t total, std::int64_t copied)>;

enum class CopyFailure {
    None,
    SourceUnreadable,    // missing, not a regular file, or a read error
    SourceChanged,       // removed, replaced, shortened or grown during the copy
    TargetFolderMissing, // the folder that should hold the target does not exist
    TargetIsFolder,      // the target names a folder
    TargetReadOnly,      // the target file itself may not be written
    PathTooLong,         // a path or a name is longer than the system allows
    DiskFull,            // no space or file size limit reached
    Cancelled,           // the progress routine asked to stop
    WriteFailed,         // any other failure to write or commit the target
};

struct CopyResult {
    CopyFailure failure = CopyFailure::None;
    QString detail; // the system's own words, for the curious

    bool succeeded() const { return failure == CopyFailure::None; }
};

// Replaces a file with a copy of another one, or with a symbolic link.
class FileCopyService {
public:
    virtual ~FileCopyService() = default;

    // Makes `target` a regular file holding a copy of `source`. The new file is
    // written beside the target and renamed over the target's name only once it
    // is whole on disk; on any failure the target is left exactly as it was. A
    // target that is a symbolic link is replaced itself: the file it points to
    // is never written. The target's mode and owner are kept where allowed.
    virtual CopyResult copyReplacing(const QString& source, const QString& target,
                                     const CopyProgressRoutine& progress) = 0;

    // Makes `target` a symbolic link holding `linkText`, atomically as above.
    virtual CopyResult linkReplacing(const QString& linkText, const QString& target) = 0;
};
