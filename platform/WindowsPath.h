// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <string>

// The path as Windows' wide-character calls take it, absolute, with the
// long-path prefix ("\\?\", "\\?\UNC\" for a share), so a game installed deep
// in a library folder works past MAX_PATH whatever the system's long-path
// setting says. Windows only.
std::wstring WindowsSystemPath(const QString& path);
