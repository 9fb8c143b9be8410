// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/PreferenceStore.h"

// Keeps the preferences with QSettings, by default in the user's configuration
// folder ($XDG_CONFIG_HOME/tessaroon/tessaroon.conf).
class QtPreferenceStore final : public PreferenceStore {
public:
    // `file` chooses another settings file (for tests).
    explicit QtPreferenceStore(QString file = {});

    QString lastGameFolder() const override;
    void rememberGameFolder(const QString& folder) override;
    bool matchLoudness() const override;
    void rememberMatchLoudness(bool on) override;

private:
    QString m_file;
};
