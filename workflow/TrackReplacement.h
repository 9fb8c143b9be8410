#pragma once

#include "platform/FileCopyService.h"

#include <QString>

#include <cstdint>

struct WorkflowContext;

// Click on "更换": replaces the game track chosen in the drop-down list with the
// MP3 of the current row of the MP3 list, with the progress bar following the
// copy. The track is replaced whole or not at all.
void ReplaceTrack(const WorkflowContext& context);

// The copy's progress routine: moves the progress bar, lets the window respond,
// and always lets the copy go on.
int ReportCopyProgress(const WorkflowContext& context, std::int64_t total,
                       std::int64_t transferred);

// The bar position for `transferred` of `total` bytes: the quotient times 100,
// truncated; 0 when that is not a finite number (a total of 0).
int ProgressPosition(std::int64_t total, std::int64_t transferred);

// The message that tells the user why a replacement failed.
QString ReplaceFailureText(const CopyResult& result);
