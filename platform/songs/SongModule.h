// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/SongDecoder.h"

// The one entry point of the songs module, which reads songs of every format
// with FFmpeg's libraries. The program loads it the first time it reads a song
// (or asks what one holds), so FFmpeg and the hundred libraries a system's
// build of it can bring cost nothing to start the program or to work on MP3s.
struct SongModuleFunctions {
    Result (*probe)(const QString& path, SongFormat& format);
    Result (*decode)(const QString& path, int sampleRate, int channels,
                     const SongDecoder::SampleSink& take, const SongDecoder::Progress& keepGoing);
};

extern "C" {
using SongModuleFunction = const SongModuleFunctions* (*)();
}

inline constexpr const char* kSongModuleSymbol = "tessaroon_song_module";
