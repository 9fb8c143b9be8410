// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/player/AudioModule.h"

#include "platform/player/SinkAudioService.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT AudioService* tessaroon_make_audio_service() {
    return new SinkAudioService;
}
