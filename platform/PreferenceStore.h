// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// What the program remembers between runs.
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    // The game folder the user last accepted; empty when none was.
    virtual QString lastGameFolder() const = 0;
    virtual void rememberGameFolder(const QString& folder) = 0;
};
