// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>

// The program's short usage guide, shipped inside the program so it reads the
// same without a network.
class UsageGuideDialog final : public QDialog {
    Q_OBJECT
public:
    explicit UsageGuideDialog(QWidget* parent = nullptr);
};
