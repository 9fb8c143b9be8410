// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The bare window's stand-in for the program's link: the same Qt class the
// form's link extends, with none of the program's behaviour.
#include <QLabel>

class HyperlinkLabel : public QLabel {
public:
    using QLabel::QLabel;
};
