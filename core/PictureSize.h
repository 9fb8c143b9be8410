// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// What a picture's header says it is: PNG or JPEG, and its size in pixels.
struct PictureSize {
    QString format; // "PNG" or "JPEG"
    int width = 0;
    int height = 0;
};

// Reads the size from a PNG's IHDR chunk or a JPEG's frame header (SOF0 to
// SOF15, skipping the segments before it), looking no further than `bytes`;
// nothing for anything else or a header cut short. Read by hand because the
// program without the window has no image library (QtGui), and a pack's
// cover is checked there too, before anything decodes it: a picture that
// says it is 100,000 pixels wide is refused by its header alone.
std::optional<PictureSize> ReadPictureSize(QByteArrayView bytes);
