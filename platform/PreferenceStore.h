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
    // Whether a replacement is written as loud as the track it replaces;
    // off until the user turns it on.
    virtual bool matchLoudness() const = 0;
    virtual void rememberMatchLoudness(bool on) = 0;
    // Who the user said made the last pack saved, and its version, to ask
    // with next time.
    virtual QString packAuthor() const = 0;
    virtual QString packVersion() const = 0;
    virtual void rememberPackCredits(const QString& author, const QString& version) = 0;
};
