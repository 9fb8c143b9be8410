// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/WindowsPath.h"

#include <QDir>
#include <QFileInfo>

// Cleans the path and turns its slashes before adding the prefix, because Windows takes what
// follows "\\?\" literally and no longer resolves ".." or "/".
std::wstring WindowsSystemPath(const QString& path) {
    QString native = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (native.startsWith(QStringLiteral("\\\\?\\")))
        return native.toStdWString();
    // "\\server\share" becomes "\\?\UNC\server\share". Prefixed paths also begin with two
    // backslashes, so they have to be returned before this test.
    if (native.startsWith(QStringLiteral("\\\\")))
        native = QStringLiteral("\\\\?\\UNC\\") + native.mid(2);
    else
        native = QStringLiteral("\\\\?\\") + native;
    return native.toStdWString();
}
