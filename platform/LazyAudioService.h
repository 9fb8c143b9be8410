// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/AudioService.h"

#include <QStringList>

#include <memory>

// Plays through the audio module, loaded on the first request that has
// something to play. A module that cannot be loaded is reported once on
// stderr, and previews then play nothing, as for a file that cannot be played.
class LazyAudioService final : public AudioService {
public:
    // Where the module may be, tried in order; by default next to the program
    // and in the program's library folder.
    explicit LazyAudioService(QStringList modulePaths = defaultModulePaths());
    ~LazyAudioService() override;

    void play(const QString& path, int count) override;
    void stop() override;
    qint64 position() const override;
    bool isPlaying() const override;

    // Whether the module has been loaded (for tests and benchmarks).
    bool isLoaded() const { return m_service != nullptr; }

    static QStringList defaultModulePaths();

private:
    bool load();

    QStringList m_modulePaths;
    bool m_tried = false;
    std::unique_ptr<AudioService> m_service;
};
