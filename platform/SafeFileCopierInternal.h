// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the copiers (SafeFileCopierLinux.cpp, SafeFileCopierWindows.cpp,
// SafeFileCopierPortable.cpp) share: the chunk size, the temporary names and
// how a failure is made.

#include "platform/Failure.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>

#include <cstdint>

namespace SafeCopy {

// Large enough for copy_file_range to run at the speed of cp, small enough that
// a cancellation is noticed within a moment.
inline constexpr std::int64_t kChunkSize = 4 * 1024 * 1024;

// The temporary name's prefix: hidden, and plainly ours if one is ever left.
inline const QString kTemporaryPrefix = QStringLiteral(".tessaroon-");

inline Result failure(Failure kind, const QString& detail, const QString& path = {}) {
    return Result{kind, detail, path};
}

inline QString temporaryNameBeside(const QString& target) {
    return QFileInfo(target).absolutePath() + u'/' + kTemporaryPrefix +
           QString::number(QRandomGenerator::global()->generate64(), 16);
}

} // namespace SafeCopy
