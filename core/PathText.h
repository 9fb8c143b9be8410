// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// The system's path separator: "\" on Windows, "/" elsewhere.
QChar PathSeparator();

// Ends a non-empty folder path in the system's separator, looking at its last
// character (not its last byte). Paths are otherwise joined as they come: a
// root folder already ends in the separator and gets no second one.
void EnsureTrailingBackslash(QString& folder);
