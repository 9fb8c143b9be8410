// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/LinkText.h"

#include <QStringDecoder>

#include <algorithm>

namespace {
// Turns link text into a QString and back without losing bytes that are not UTF-8. fromBytes picks
// one of two forms for the whole text, and bytesOf tells them apart by looking for an escape. The
// path functions go through these two except on Windows, where the text is already wide.
constexpr char16_t kFirstEscape = 0xDC80;

bool escaped(QChar c) {
    return c.unicode() >= kFirstEscape && c.unicode() <= kFirstEscape + 0x7F;
}
} // namespace

QString LinkText::fromBytes(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(bytes);
    if (!utf8.hasError())
        return decoded;
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        // Once one byte is invalid, valid sequences are escaped too: 0xE9 becomes 0xDC80 + 0x69 =
        // U+DCE9.
        text.append(b < 0x80 ? QChar(b) : QChar(char16_t(kFirstEscape + (b - 0x80))));
    }
    return text;
}

bool LinkText::holdsBytes(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), escaped);
}

QByteArray LinkText::bytesOf(const QString& text) {
    if (!holdsBytes(text))
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size());
    // Text from fromBytes holds only ASCII beside its escapes here, so the narrowing to char loses
    // nothing.
    for (const QChar c : text)
        bytes.append(escaped(c) ? char(0x80 + (c.unicode() - kFirstEscape)) : char(c.unicode()));
    return bytes;
}

QString LinkText::fromPath(const std::filesystem::path& text) {
#ifdef _WIN32
    return QString::fromStdWString(text.native());
#else
    return fromBytes(QByteArray::fromStdString(text.native()));
#endif
}

std::filesystem::path LinkText::toPath(const QString& text) {
#ifdef _WIN32
    return std::filesystem::path(text.toStdWString());
#else
    return std::filesystem::path(bytesOf(text).toStdString());
#endif
}
