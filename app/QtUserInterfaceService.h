// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/UserInterfaceService.h"

class QtUserInterfaceService final : public UserInterfaceService {
public:
    QString browseForFolder(const QString& title, const QString& startFolder) override;
    void messageBox(const QString& text, MessageKind kind, const QString& title) override;
    bool confirm(const QString& text, const QString& title) override;
    int ask(const QString& text, const QString& title, const QStringList& answers) override;
    void processPendingEvents() override;
};
