// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/FileCopyService.h"

// Copies into a temporary file beside the target and renames it over the
// target's name only once the whole copy has been flushed to disk, so a failure
// at any point, a killed process included, leaves the target as it was.
class SafeFileCopier final : public FileCopyService {
public:
    Result copyReplacing(const QString& source, const QString& target,
                         const CopyProgressRoutine& progress, const BytePatches& patches = {},
                         const CommitCheck& beforeCommit = {}) override;
    Result linkReplacing(const QString& linkText, const QString& target) override;
#ifdef Q_OS_WIN
    Result checkReplaceable(const QString& target) override;
#endif
};
