// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Waveform.h"

#include "platform/SongDecoder.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

// Turns a song into the peaks a waveform is drawn from: it checks the file, probes its length,
// then has the decoder deliver mono samples at kRate and folds them into pairs of lowest and
// highest. The probed length sizes the vectors, sets the reporting steps and is what `grown` sees;
// the final one comes from the stretches read. The running low, high and count live outside the
// decoder's callback, since a stretch may span two blocks.
Result ReadWaveform(const QString& path, Waveform& waveform,
                    const std::function<bool(const Waveform& soFar)>& grown,
                    const std::function<bool()>& keepGoing) {
    waveform = {};
    if (!QFileInfo(path).isFile() || !QFileInfo(path).isReadable())
        return {Failure::SourceUnreadable, {}, path};
    SongFormat format;
    if (Result probed = SongDecoder::probe(path, format); !probed.ok())
        return probed;
    waveform.seconds = std::min(Waveform::kLongest, double(format.durationMs) / 1000);
    const auto perPeak = qint64(std::lround(Waveform::kPeakSeconds * Waveform::kRate));
    const auto most = std::size_t(Waveform::kLongest / Waveform::kPeakSeconds);
    // A song of 180 s gives 18,001 stretches, the extra one being room for a last part stretch,
    // and so a report every 1,800.
    const std::size_t expected =
        std::min(most, std::size_t(waveform.seconds / Waveform::kPeakSeconds) + 1);
    waveform.low.reserve(expected);
    waveform.high.reserve(expected);
    qint64 inPeak = 0;
    float low = 0;
    float high = 0;
    const std::size_t reportEvery = std::max<std::size_t>(1, expected / 10);
    std::size_t nextReport = reportEvery;
    bool full = false;
    Result decoded = SongDecoder::decode(
        path, Waveform::kRate, 1,
        [&](const float* samples, int frames) {
            for (int i = 0; i < frames; ++i) {
                low = inPeak == 0 ? samples[i] : std::min(low, samples[i]);
                high = inPeak == 0 ? samples[i] : std::max(high, samples[i]);
                if (++inPeak < perPeak)
                    continue;
                waveform.low.push_back(low);
                waveform.high.push_back(high);
                inPeak = 0;
                if (waveform.low.size() >= most) {
                    full = true;
                    return false;
                }
            }
            if (waveform.low.size() >= nextReport && grown) {
                nextReport += reportEvery;
                return grown(waveform);
            }
            return true;
        },
        [&](qint64, qint64) { return !keepGoing || keepGoing(); });
    // Returning false at the longest length makes the decoder report Cancelled as well; `full`
    // tells that stop, which is a success, from one the caller asked for.
    if (decoded.failure == Failure::Cancelled && full)
        decoded = {};
    if (!decoded.ok())
        return decoded;
    // A last stretch cut short counts as a whole one: 250 samples give three stretches, so 0.03 s.
    if (inPeak > 0) {
        waveform.low.push_back(low);
        waveform.high.push_back(high);
    }
    // A container that said nothing, or not the truth: what was read counts.
    waveform.seconds = double(waveform.low.size()) * Waveform::kPeakSeconds;
    return {};
}
