// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/PreferenceStore.h"

#include <memory>

class QSettings;

// Keeps the preferences with QSettings, by default in the user's configuration
// folder ($XDG_CONFIG_HOME/tessaroon/tessaroon.conf).
class QtPreferenceStore final : public PreferenceStore {
public:
    // `file` chooses another settings file (for tests).
    explicit QtPreferenceStore(QString file = {});
    ~QtPreferenceStore() override;

    QString lastGameFolder() const override;
    void rememberGameFolder(const QString& folder) override;
    bool matchLoudness() const override;
    void rememberMatchLoudness(bool on) override;
    QString packAuthor() const override;
    QString packVersion() const override;
    void rememberPackCredits(const QString& author, const QString& version) override;

private:
    // Open for the program's life: a change is written when the event loop
    // next turns (and at the end), not while the window waits for it.
    std::unique_ptr<QSettings> m_settings;
};
