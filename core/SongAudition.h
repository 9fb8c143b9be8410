// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/SongEdit.h"
#include "platform/Failure.h"

#include <QString>

#include <functional>
#include <vector>

// What a listener checks an edit by, rendered as the replacement will write
// it (before it is encoded): interleaved stereo float samples at kRate.
struct SongAudition {
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;
    // The seam is heard as the game plays it: this much of the loop's end,
    // then as much of its start.
    static constexpr double kSeamSide = 4;

    // The first `seconds` of the song as `edit` writes it (no fill: the
    // beginning is the same).
    static Result beginning(const QString& path, const SongEdit& edit, double seconds,
                            std::vector<float>& samples,
                            const std::function<bool()>& keepGoing = {});
    // The last kSeamSide seconds of the loop as written, then its first
    // kSeamSide: the wrap. Needs a loop.
    static Result seam(const QString& path, const SongEdit& edit, std::vector<float>& samples,
                       const std::function<bool()>& keepGoing = {});
};
