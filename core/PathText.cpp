// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/PathText.h"

#include <QDir>

// Supplies the system's separator and ends folder paths with it, leaving an empty path empty
// rather than a root.
QChar PathSeparator() {
    return QDir::separator();
}

void EnsureTrailingBackslash(QString& folder) {
    if (folder.isEmpty())
        return;
    if (folder.back() != PathSeparator())
        folder += PathSeparator();
}
