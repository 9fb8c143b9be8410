// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Loudness.h"

#include "core/SongEdit.h"

#include "platform/BoundedQueue.h"

#include "platform/Mp3Decoder.h"
#include "platform/SongDecoder.h"

#include <QFileInfo>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {
// Decoded and measured this many sample frames at a time, with this many
// blocks between the decoder and the meter.
constexpr int kBlockFrames = 16384;
constexpr size_t kBlocksInFlight = 4;
// One step of an MP3's global gain: a quarter power of two in amplitude.
constexpr double kStepDb = 1.5;

struct StateDeleter {
    void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};
} // namespace

bool Loudness::silent() const {
    return !std::isfinite(lufs);
}

namespace {
Result finishMeasuring(ebur128_state* state, int channels, const QString& path,
                       Loudness& loudness) {
    double lufs = 0;
    if (ebur128_loudness_global(state, &lufs) != EBUR128_SUCCESS)
        return {Failure::TrackUnreadable, QStringLiteral("ebur128_loudness_global"), path};
    double peak = 0;
    for (int channel = 0; channel < channels; ++channel) {
        double channelPeak = 0;
        ebur128_sample_peak(state, unsigned(channel), &channelPeak);
        peak = std::max(peak, channelPeak);
    }
    loudness = {lufs, peak};
    return {};
}

// A song read with FFmpeg: mono stays mono, anything with more channels is
// measured as the stereo it will be written as; through `edit` as it cuts,
// fades and loops it, when there is one.
Result meterSong(const QString& path, const SongEdit* edit, Loudness& loudness,
                 const std::function<bool()>& keepGoing, const MeasureProgress& progress) {
    SongFormat format;
    if (Result probed = SongDecoder::probe(path, format); !probed.ok())
        return probed;
    const int channels = format.channels == 1 ? 1 : 2;
    std::unique_ptr<ebur128_state, StateDeleter> state(
        ebur128_init(unsigned(channels), unsigned(format.sampleRate),
                     EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK));
    if (!state)
        return {Failure::TrackUnreadable, QStringLiteral("ebur128_init"), path};
    if (channels == 1)
        ebur128_set_channel(state.get(), 0, EBUR128_DUAL_MONO);
    const SongEditor::Sink meter = [&](const float* samples, int frames) {
        ebur128_add_frames_float(state.get(), samples, size_t(frames));
        return true;
    };
    // Repeating the loop changes neither its loudness nor its peak.
    SongEdit once = edit ? *edit : SongEdit{};
    once.fill = false;
    SongEditor editor(once, format.sampleRate, channels);
    Result decoded = SongDecoder::decode(
        path, format.sampleRate, channels,
        [&](const float* samples, int frames) {
            if (!edit)
                return meter(samples, frames);
            return editor.add(samples, frames, meter) && !editor.ended();
        },
        [&](qint64 done, qint64 total) {
            if (progress)
                progress(done, total);
            return !keepGoing || keepGoing();
        });
    if (editor.tooLongToRepeat())
        return {Failure::RepeatTooLong, {}, path};
    if (decoded.failure == Failure::Cancelled && editor.ended() && (!keepGoing || keepGoing()))
        decoded = {};
    if (!decoded.ok())
        return decoded;
    if (edit)
        editor.finish(meter);
    return finishMeasuring(state.get(), channels, path, loudness);
}
} // namespace

Result MeasureEditedLoudness(const QString& path, const SongEdit& edit, Loudness& loudness,
                             const std::function<bool()>& keepGoing,
                             const MeasureProgress& progress) {
    return meterSong(path, &edit, loudness, keepGoing, progress);
}

Result MeasureLoudness(const QString& path, Loudness& loudness,
                       const std::function<bool()>& keepGoing, const MeasureProgress& progress) {
    if (!QFileInfo(path).isFile() || !QFileInfo(path).isReadable())
        return {Failure::TrackUnreadable, {}, path};
    Mp3Decoder decoder;
    if (!decoder.open(path, Mp3Decoder::Samples::Float32))
        return SongDecoder::available() ? meterSong(path, nullptr, loudness, keepGoing, progress)
                                        : Result{Failure::NotMp3, {}, path};
    const int channels = decoder.channels();
    std::unique_ptr<ebur128_state, StateDeleter> state(
        ebur128_init(unsigned(channels), unsigned(decoder.sampleRate()),
                     EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK));
    if (!state)
        return {Failure::TrackUnreadable, QStringLiteral("ebur128_init"), path};
    if (channels == 1)
        ebur128_set_channel(state.get(), 0, EBUR128_DUAL_MONO);

    // Decoding (libmpg123) and metering (libebur128) take about half the time
    // each: the meter runs on a thread of its own, fed through a few blocks,
    // so a file takes about the time of the slower half.
    std::vector<std::vector<float>> blocks(kBlocksInFlight,
                                           std::vector<float>(size_t(kBlockFrames) * channels));
    std::vector<size_t> frames(kBlocksInFlight);
    const qint64 blockBytes = qint64(blocks[0].size() * sizeof(float));
    // The blocks go round: filled here, metered there, handed back.
    BoundedQueue<size_t> freeBlocks(kBlocksInFlight);
    BoundedQueue<size_t> filledBlocks(kBlocksInFlight);
    for (size_t b = 0; b < blocks.size(); ++b)
        freeBlocks.push(b); // there is room for every one
    std::thread meter([&] {
        while (const std::optional<size_t> b = filledBlocks.pop()) {
            ebur128_add_frames_float(state.get(), blocks[*b].data(), frames[*b]);
            freeBlocks.push(*b);
        }
    });
    bool cancelled = false;
    for (;;) {
        if (keepGoing && !keepGoing()) {
            cancelled = true;
            break;
        }
        // Never empty for long: the meter hands every block back.
        const size_t b = *freeBlocks.pop();
        const qint64 got = decoder.read(reinterpret_cast<char*>(blocks[b].data()), blockBytes);
        // Below zero: what decoded so far is the song; the rest is damage.
        if (got <= 0)
            break;
        frames[b] = size_t(got / decoder.bytesPerFrame());
        filledBlocks.push(b);
        if (progress)
            progress(decoder.bytesFed(), decoder.fileSize());
    }
    filledBlocks.close();
    meter.join();
    if (cancelled)
        return {Failure::Cancelled, {}, path};
    return finishMeasuring(state.get(), channels, path, loudness);
}

void MeasureLoudnessInOrder(const QStringList& files,
                            const std::function<void(qsizetype index, const Result& measured,
                                                     const Loudness& loudness)>& report) {
    struct Outcome {
        bool done = false;
        Result measured;
        Loudness loudness;
    };
    std::vector<Outcome> outcomes(size_t(files.size()));
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        for (qsizetype i = next++; i < files.size(); i = next++) {
            Loudness loudness;
            const Result measured = MeasureLoudness(files[i], loudness);
            const std::lock_guard lock(mutex);
            outcomes[size_t(i)] = {true, measured, loudness};
            finished.notify_one();
        }
    };
    const qsizetype helpers =
        std::min<qsizetype>(files.size(), std::max(1u, std::thread::hardware_concurrency())) - 1;
    std::vector<std::thread> threads;
    for (qsizetype t = 0; t < helpers; ++t)
        threads.emplace_back(work);
    // With one core (or one file) the calling thread measures everything;
    // otherwise it reports while the others measure.
    if (helpers <= 0)
        work();
    for (qsizetype i = 0; i < files.size(); ++i) {
        Outcome outcome;
        {
            std::unique_lock lock(mutex);
            finished.wait(lock, [&] { return outcomes[size_t(i)].done; });
            outcome = outcomes[size_t(i)];
        }
        report(i, outcome.measured, outcome.loudness);
    }
    for (std::thread& thread : threads)
        thread.join();
}

int GainStepsToMatch(const Loudness& target, const Loudness& song) {
    if (target.silent() || song.silent() || song.peak <= 0)
        return 0;
    int steps = int(std::lround((target.lufs - song.lufs) / kStepDb));
    // Each step multiplies every sample by 2^(1/4).
    while (steps > 0 && song.peak * std::pow(2.0, steps / 4.0) > 1.0)
        --steps;
    return steps;
}

double GainToMatch(const Loudness& target, const Loudness& song) {
    if (target.silent() || song.silent() || song.peak <= 0)
        return 0;
    return std::min(target.lufs - song.lufs, -20.0 * std::log10(song.peak));
}
