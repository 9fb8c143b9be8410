// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/ScreenFit.h"

#include <algorithm>

double ScreenFit::factorToFit(QSize window, QSize available) {
    const QSize whole = window + kFrame;
    if (whole.isEmpty() || available.isEmpty())
        return 1.0;
    const double factor = std::min(double(available.width()) / whole.width(),
                                   double(available.height()) / whole.height());
    // A little below the exact fit: rounding to device pixels may add one.
    return factor >= 1.0 ? 1.0 : factor * 0.99;
}

QPoint ScreenFit::placeInside(QPoint wanted, QSize window, QRect available) {
    const QSize whole = window + kFrame;
    const auto within = [](int at, int first, int room, int length) {
        return std::max(first, std::min(at, first + room - length));
    };
    return {within(wanted.x(), available.x(), available.width(), whole.width()),
            within(wanted.y(), available.y(), available.height(), whole.height())};
}
