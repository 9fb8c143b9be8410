// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// The window's layout is in fixed pixels, scaled as a whole by the desktop's
// scale. On a small screen at a large scale (a Steam Deck's 1280x800 at 2x)
// that whole is wider than the screen and opens partly off it. The scale it
// is drawn at is then lowered until the window, with its frame, fits.
namespace ScreenFit {
// Room a window manager's frame takes around a window, in the window's own
// pixels: a title bar and borders.
inline constexpr QSize kFrame{16, 40};
// The factor to scale by, below 1 where `window` (with the frame) at the
// screen's scale would not fit `available` (both in the screen's logical
// pixels, as Qt gives them at the current scale); 1 where it fits.
double factorToFit(QSize window, QSize available);
// Where the window opens: at `wanted`, moved up and left as far as the
// window with its frame needs to be inside `available`.
QPoint placeInside(QPoint wanted, QSize window, QRect available);
} // namespace ScreenFit
