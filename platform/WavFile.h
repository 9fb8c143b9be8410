// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <vector>

// Writes interleaved float samples as a 16-bit PCM WAV file, for the player
// to play a piece the program rendered. A header of 44 bytes: FFmpeg's muxer
// would take more setting up than the whole file, and Qt writes no audio.
bool WriteWavFile(const QString& path, const std::vector<float>& samples, int sampleRate,
                  int channels);
