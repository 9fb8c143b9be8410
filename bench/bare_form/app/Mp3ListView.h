// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The bare window's stand-in for the program's list: the same Qt class the
// form's list extends, with none of the program's behaviour.
#include <QTreeWidget>

class Mp3ListView : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
};
