// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class AudioService;

// The one entry point of the audio module, which holds the player (libmpg123
// feeding a Qt Multimedia audio sink). The program loads the module on the
// first preview, so Qt Multimedia and the sound server's libraries cost
// nothing until then.
extern "C" {
using MakeAudioServiceFunction = AudioService* (*)();
}

inline constexpr const char* kMakeAudioServiceSymbol = "tessaroon_make_audio_service";
