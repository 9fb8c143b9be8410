// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/SongAudition.h"

#include "platform/SongDecoder.h"

#include <QFileInfo>

#include <algorithm>

namespace {
// Decodes `path` through `edit` into `samples`, stopping once `most` frames
// are written (when `most` is not negative).
Result render(const QString& path, const SongEdit& edit, qint64 most, std::vector<float>& samples,
              const std::function<bool()>& keepGoing) {
    samples.clear();
    if (!QFileInfo(path).isFile() || !QFileInfo(path).isReadable())
        return {Failure::SourceUnreadable, {}, path};
    // With fill off a loop is rendered in a single pass, so seam() gets one copy of it to cut
    // from.
    SongEdit once = edit;
    once.fill = false;
    constexpr int channels = SongAudition::kChannels;
    SongEditor editor(once, SongAudition::kRate, channels);
    // `samples` counts both channels: two seconds are 88,200 frames but 176,400 floats.
    const auto enough = [&] { return most >= 0 && qint64(samples.size()) >= most * channels; };
    const SongEditor::Sink keep = [&](const float* rendered, int frames) {
        samples.insert(samples.end(), rendered, rendered + qsizetype(frames) * channels);
        return !enough();
    };
    Result decoded = SongDecoder::decode(
        path, SongAudition::kRate, channels,
        [&](const float* block, int frames) {
            return editor.add(block, frames, keep) && !editor.ended();
        },
        [&](qint64, qint64) { return !keepGoing || keepGoing(); });
    if (editor.tooLongToRepeat())
        return {Failure::RepeatTooLong, {}, path};
    // A stop from the block callback and one asked for by the caller can both arrive as Cancelled.
    // Asking keepGoing again tells them apart, so it must go on answering false once it has.
    const bool stoppedByUs = decoded.failure == Failure::Cancelled && (!keepGoing || keepGoing());
    if (stoppedByUs && (editor.ended() || enough()))
        decoded = {};
    if (!decoded.ok())
        return decoded;
    if (!enough())
        editor.finish(keep);
    // The sink keeps whole pieces and may overshoot `most`. The min matters for a short song,
    // which resize would otherwise pad with silence.
    if (most >= 0)
        samples.resize(std::min(samples.size(), std::size_t(most * channels)));
    return {};
}
} // namespace

Result SongAudition::beginning(const QString& path, const SongEdit& edit, double seconds,
                               std::vector<float>& samples,
                               const std::function<bool()>& keepGoing) {
    return render(path, edit, qint64(seconds * kRate), samples, keepGoing);
}

Result SongAudition::seam(const QString& path, const SongEdit& edit, std::vector<float>& samples,
                          const std::function<bool()>& keepGoing) {
    if (!edit.loop)
        return {Failure::NoLoopFound, {}, path};
    std::vector<float> loop;
    if (Result rendered = render(path, edit, -1, loop, keepGoing); !rendered.ok())
        return rendered;
    // Each side is at most half the loop, so the two never overlap: a 6-second loop gives 3
    // seconds a side, a 10-second one the full 4. Halving in frames before multiplying by
    // kChannels keeps the cut between frames, so left and right are not swapped.
    const std::size_t side =
        std::min(loop.size() / kChannels / 2, std::size_t(kSeamSide * kRate)) * kChannels;
    samples.assign(loop.end() - std::ptrdiff_t(side), loop.end());
    samples.insert(samples.end(), loop.begin(), loop.begin() + std::ptrdiff_t(side));
    return {};
}
