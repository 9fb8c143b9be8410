// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The SHA-256 of a file's bytes as lower-case hex, or nothing when the file
// cannot be read or `keepGoing` returned false between two chunks.
std::optional<QString> Sha256OfFile(const QString& path,
                                    const std::function<bool()>& keepGoing = {});

// The SHA-256 of `bytes` as lower-case hex.
QString Sha256OfBytes(const QByteArray& bytes);
