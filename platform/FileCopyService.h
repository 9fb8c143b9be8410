#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// What a progress routine returns to let the copy go on.
inline constexpr int kProgressContinue = 0;

// Called on the caller's thread with the source's total size and the bytes
// copied so far: once before the first byte, after every chunk, and again with
// the same figures every few milliseconds while the copy is flushed to disk.
// Any result other than kProgressContinue cancels the copy.
using CopyProgressRoutine = std::function<int(std::int64_t total, std::int64_t copied)>;

enum class CopyFailure {
    None,
    SourceUnreadable,    // missing, not a regular file, or a read error
    SourceChanged,       // removed, replaced, shortened or grown during the copy
    TargetFolderMissing, // the folder that should hold the target does not exist
    TargetIsFolder,      // the target names a folder
    DiskFull,            // no space or file size limit reached
    Cancelled,           // the progress routine asked to stop
    WriteFailed,         // any other failure to write or commit the target
};

struct CopyResult {
    CopyFailure failure = CopyFailure::None;
    QString detail; // the system's own words, for the curious

    bool succeeded() const { return failure == CopyFailure::None; }
};

// Copies a file over another one with progress reports.
class FileCopyService {
public:
    virtual ~FileCopyService() = default;

    // Makes `target` a copy of `source`. The target is replaced only once the
    // whole copy is on disk; on any failure it is left exactly as it was.
    virtual CopyResult copyReplacing(const QString& source, const QString& target,
                                     const CopyProgressRoutine& progress) = 0;
};
