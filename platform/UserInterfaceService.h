// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// Message box flags as the handlers pass them.
inline constexpr int kMessageOk = 0;     // OK button, no icon
inline constexpr int kMessageError = 16; // OK button and error icon

// The desktop services the handlers call, behind an interface so the window can
// be driven in tests with scripted dialogs.
class UserInterfaceService {
public:
    virtual ~UserInterfaceService() = default;

    // The chosen folder's path, or the empty text when the user cancels. The
    // dialog opens in `startFolder`, or where the system chooses when empty.
    virtual QString browseForFolder(const QString& title, const QString& startFolder) = 0;

    // Modal; returns when the user has closed it.
    virtual void messageBox(const QString& text, int flags, const QString& title) = 0;

    // Dispatches every window event already waiting before it returns.
    virtual void processPendingEvents() = 0;
};
