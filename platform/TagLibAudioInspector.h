// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/AudioFileInspector.h"

// Reads MPEG audio headers and tags with TagLib.
class TagLibAudioInspector final : public AudioFileInspector {
public:
    AudioFileFacts inspect(const QString& path) override;
};
