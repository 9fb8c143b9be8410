// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

#include <filesystem>

// What a symbolic link says, kept exactly. On Linux a link's text is bytes,
// which need not be UTF-8 (a name from an old Latin-1 system); read into a
// QString as UTF-8 those bytes would become U+FFFD, and a link written back
// from it would point at another name. Text that is not UTF-8 is held with
// each byte from 0x80 up as U+DC80 + (byte - 0x80), a lone surrogate no
// decoded UTF-8 holds, so the bytes come back as they were; the record keeps
// such a text's bytes beside it.
namespace LinkText {
// The text of a link as the system gave it.
QString fromPath(const std::filesystem::path& text);
// The bytes (Linux) or the wide text (Windows) to write a link with.
std::filesystem::path toPath(const QString& text);
// Whether `text` holds bytes that are no UTF-8, and those bytes.
bool holdsBytes(const QString& text);
QByteArray bytesOf(const QString& text);
// `bytes` as the text fromPath gives for them.
QString fromBytes(const QByteArray& bytes);
} // namespace LinkText
