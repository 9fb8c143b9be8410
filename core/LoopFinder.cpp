// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/LoopFinder.h"

#include "core/SongEdit.h"
#include "platform/SongDecoder.h"

#include <QFileInfo>

#include <aubio/aubio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>

namespace {
// Harmony is read from spectra of 93 ms, one every 46 ms: a beat holds
// several, and finer steps only cost time.
constexpr uint_t kWindow = 2048;
constexpr uint_t kHop = 1024;
// Beats are tracked at half the rate, where drums and onsets still are all
// there and the tracker's own spectra cost half as much; a decision every
// 23 ms.
constexpr int kBeatRate = LoopFinder::kRate / 2;
constexpr uint_t kBeatWindow = 512;
constexpr uint_t kBeatHop = 256;
// Pitches counted into the chroma: from C2 to about C8, where a song's
// harmony is and its drums mostly are not.
constexpr double kLowestPitch = 65;
constexpr double kHighestPitch = 4200;
// Where beats are too few or too irregular to count on (ambient music, a
// drone), a grid of half seconds stands in for them.
constexpr double kGridBeat = 0.5;
constexpr int kBeatsPerBar = 4;
// How a pair is judged: the music after the start against that after the
// end, and a little before, where the seam's blend comes from; in seconds,
// for a tracker may count half or double the tempo a listener taps.
constexpr double kJudgedAfter = 4;
constexpr double kJudgedBefore = 1;
// How loops are weighed against each other: a 5-second loop costs 0.125 of
// likeness, one of 30 seconds or more nothing; of those within kNearBest of
// the best, the longest wins.
constexpr double kShortLoopCost = 0.15;
constexpr double kNearBest = 0.01;
// What the score owes to likeness alone; the rest grows with the waveform's
// match at the seam.
constexpr double kLikenessShare = 0.4;
// Bounds on the work: beats looked at (ten minutes at 300 a minute) and how
// far the waveform may be moved to meet.
constexpr std::size_t kMostBeats = 3000;
// The tracker places a beat to within some tens of milliseconds, and the
// same beat in two places of a song may differ more than that.
constexpr double kLagReach = 0.25;     // seconds either way, at most
constexpr double kMatchedSpan = 0.5;   // seconds of waveform compared
constexpr double kBlendSpan = 0.05;    // the default cross-fade before the seam
constexpr double kPlacingStep = 0.002; // seconds between the seam's places tried

// A loop is written from memory, held whole, up to the editor's bound; the
// seam may still move it by the lag's reach.
constexpr double kLongestLoop = SongEdit::kLongestRepeated - 2 * kLagReach;

using PitchClasses = std::array<float, 12>;

template <typename T, void (*Delete)(T*)> struct AubioDeleter {
    void operator()(T* object) const { Delete(object); }
};
using Vector = std::unique_ptr<fvec_t, AubioDeleter<fvec_t, del_fvec>>;
using Tempo = std::unique_ptr<aubio_tempo_t, AubioDeleter<aubio_tempo_t, del_aubio_tempo>>;
using Fft = std::unique_ptr<aubio_fft_t, AubioDeleter<aubio_fft_t, del_aubio_fft>>;

// What the song sounds like, spectrum by spectrum, and where its beats are.
struct Hearing {
    std::vector<double> beats; // seconds
    std::vector<PitchClasses> chroma;
    std::vector<float> energy;
};

// The pitch class of each spectrum bin, -1 for one outside the pitches counted.
std::vector<int> pitchClassOfBins() {
    std::vector<int> classes(kWindow / 2 + 1, -1);
    for (std::size_t bin = 1; bin < classes.size(); ++bin) {
        const double hz = double(bin) * LoopFinder::kRate / kWindow;
        if (hz < kLowestPitch || hz > kHighestPitch)
            continue;
        // A4 is pitch class 9 counted from C.
        const long semitones = std::lround(12 * std::log2(hz / 440.0)) + 9;
        classes[bin] = int(((semitones % 12) + 12) % 12);
    }
    return classes;
}

// The beats, from aubio's tracker at half the rate (each pair of samples
// averaged, which is low-pass enough for onsets).
std::optional<std::vector<double>> trackBeats(const std::vector<float>& mono,
                                              const std::function<bool()>& keepGoing) {
    const Tempo tempo(new_aubio_tempo("default", kBeatWindow, kBeatHop, kBeatRate));
    const Vector hop(new_fvec(kBeatHop));
    const Vector beat(new_fvec(2));
    if (!tempo || !hop || !beat)
        return std::nullopt;
    std::vector<double> beats;
    const std::size_t hops = mono.size() / (2 * kBeatHop);
    for (std::size_t at = 0; at < hops; ++at) {
        if (at % 128 == 0 && keepGoing && !keepGoing())
            return std::nullopt;
        const float* from = mono.data() + at * 2 * kBeatHop;
        for (uint_t i = 0; i < kBeatHop; ++i)
            hop->data[i] = 0.5F * (from[2 * i] + from[2 * i + 1]);
        aubio_tempo_do(tempo.get(), hop.get(), beat.get());
        if (beat->data[0] != 0)
            beats.push_back(double(aubio_tempo_get_last_s(tempo.get())));
    }
    return beats;
}

// The chroma and energy of each spectrum, from aubio's FFT of Hann-windowed
// stretches. Only the magnitudes are wanted: aubio's phase vocoder works out
// every bin's phase as well, which took most of the time.
std::optional<Hearing> hear(const std::vector<float>& mono,
                            const std::function<bool()>& keepGoing) {
    const Fft fft(new_aubio_fft(kWindow));
    const Vector window(new_aubio_window(const_cast<char_t*>("hanningz"), kWindow));
    const Vector frame(new_fvec(kWindow));
    const Vector complex(new_fvec(kWindow));
    if (!fft || !window || !frame || !complex)
        return std::nullopt;
    std::optional<std::vector<double>> beats = trackBeats(mono, keepGoing);
    if (!beats)
        return std::nullopt;
    const std::vector<int> classes = pitchClassOfBins();
    Hearing heard;
    heard.beats = std::move(*beats);
    const std::size_t hops = mono.size() >= kWindow ? (mono.size() - kWindow) / kHop + 1 : 0;
    heard.chroma.reserve(hops);
    heard.energy.reserve(hops);
    for (std::size_t at = 0; at < hops; ++at) {
        if (at % 64 == 0 && keepGoing && !keepGoing())
            return std::nullopt;
        const float* from = mono.data() + at * kHop;
        for (uint_t i = 0; i < kWindow; ++i)
            frame->data[i] = from[i] * window->data[i];
        aubio_fft_do_complex(fft.get(), frame.get(), complex.get());
        // aubio's layout: the real parts of bins 0 to N/2, then the
        // imaginary parts of bins N/2-1 down to 1.
        const float* c = complex->data;
        PitchClasses chroma{};
        float energy = 0;
        for (std::size_t bin = 0; bin < classes.size(); ++bin) {
            const float imaginary = bin > 0 && bin < kWindow / 2 ? c[kWindow - bin] : 0.0F;
            const float power = c[bin] * c[bin] + imaginary * imaginary;
            energy += power;
            if (classes[bin] >= 0)
                chroma[std::size_t(classes[bin])] += power;
        }
        heard.chroma.push_back(chroma);
        heard.energy.push_back(energy);
    }
    return heard;
}

// The beats to judge by: the tracker's when they are many and steady enough,
// otherwise the grid.
std::vector<double> beatsToUse(const Hearing& heard, double length) {
    std::vector<double> beats = heard.beats;
    bool usable = beats.size() >= 16;
    if (usable) {
        std::vector<double> gaps;
        for (std::size_t i = 1; i < beats.size(); ++i)
            gaps.push_back(beats[i] - beats[i - 1]);
        std::nth_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(gaps.size() / 2), gaps.end());
        const double median = gaps[gaps.size() / 2];
        usable = median >= 0.2 && median <= 1.5;
    }
    if (!usable) {
        beats.clear();
        for (double at = 0; at < length; at += kGridBeat)
            beats.push_back(at);
    }
    if (beats.size() > kMostBeats)
        beats.resize(kMostBeats);
    return beats;
}

// Per beat: its harmony, of unit length, and its loudness in nepers.
struct BeatFeatures {
    std::vector<PitchClasses> harmony;
    std::vector<float> loudness;
};

BeatFeatures featuresOfBeats(const Hearing& heard, const std::vector<double>& beats) {
    BeatFeatures features;
    const auto hopAt = [&](double seconds) {
        return std::min(
            heard.chroma.size(),
            std::size_t(std::max(0.0, (seconds * LoopFinder::kRate - kWindow / 2.0) / kHop)));
    };
    for (std::size_t i = 0; i + 1 < beats.size(); ++i) {
        const std::size_t first = hopAt(beats[i]);
        const std::size_t last = std::max(first + 1, hopAt(beats[i + 1]));
        PitchClasses sum{};
        double energy = 0;
        for (std::size_t h = first; h < last && h < heard.chroma.size(); ++h) {
            for (std::size_t c = 0; c < 12; ++c)
                sum[c] += heard.chroma[h][c];
            energy += heard.energy[h];
        }
        double norm = 0;
        for (const float value : sum)
            norm += double(value) * value;
        norm = std::sqrt(norm);
        for (float& value : sum)
            value = norm > 0 ? float(value / norm) : 0.0F;
        features.harmony.push_back(sum);
        features.loudness.push_back(float(0.5 * std::log(energy / double(last - first) + 1e-10)));
    }
    return features;
}

// How alike two beats sound: their harmony's cosine, lowered as their
// loudness differs (by e at a neper, 8.7 dB).
float alike(const BeatFeatures& features, std::size_t one, std::size_t other) {
    float dot = 0;
    for (std::size_t c = 0; c < 12; ++c)
        dot += features.harmony[one][c] * features.harmony[other][c];
    return dot * std::exp(-std::abs(features.loudness[one] - features.loudness[other]));
}

// How alike two beats of the song usually are: the mean over a sparse grid
// of pairs at least two bars apart.
double typicalLikeness(const BeatFeatures& features) {
    const std::size_t count = features.harmony.size();
    double sum = 0;
    std::size_t pairs = 0;
    for (std::size_t i = 0; i + 2 * kBeatsPerBar < count; i += 3)
        for (std::size_t j = i + 2 * kBeatsPerBar; j < count; j += 5) {
            sum += alike(features, i, j);
            ++pairs;
        }
    return pairs > 0 ? sum / double(pairs) : 1;
}

struct Pair {
    std::size_t start = 0; // beats
    std::size_t end = 0;
    double score = -1;
};

// The best start and end on the beats: the mean likeness of the beats around
// the start to those around the end, read off sums along the diagonals of
// the beats' likeness to each other. Loops of kPreferredLoop or more win
// unless a shorter one is clearly better; among the near-best, the longest.
std::optional<Pair> bestPair(const BeatFeatures& features, const std::vector<double>& beats,
                             const std::function<bool()>& keepGoing) {
    const std::size_t count = features.harmony.size();
    if (count < 2)
        return std::nullopt;
    const double beat = (beats[count] - beats[0]) / double(count);
    const std::size_t beatsAfter =
        std::max<std::size_t>(2, std::size_t(std::lround(kJudgedAfter / beat)));
    const std::size_t beatsBefore =
        std::max<std::size_t>(1, std::size_t(std::lround(kJudgedBefore / beat)));
    if (count < beatsBefore + beatsAfter + kBeatsPerBar)
        return std::nullopt;
    // diagonal[i * count + j]: the likeness of beat i to beat j, plus that of
    // i-1 to j-1 and so on; only j > i is needed.
    std::vector<float> diagonal(count * count, 0.0F);
    for (std::size_t i = 0; i < count; ++i) {
        if (i % 64 == 0 && keepGoing && !keepGoing())
            return std::nullopt;
        for (std::size_t j = i + 1; j < count; ++j)
            diagonal[i * count + j] =
                alike(features, i, j) + (i > 0 ? diagonal[(i - 1) * count + j - 1] : 0.0F);
    }
    const auto score = [&](std::size_t i, std::size_t j) {
        const std::size_t lastI = i + beatsAfter - 1;
        const std::size_t lastJ = j + beatsAfter - 1;
        const float before =
            i > beatsBefore ? diagonal[(i - beatsBefore - 1) * count + j - beatsBefore - 1] : 0.0F;
        return double(diagonal[lastI * count + lastJ] - before) / double(beatsBefore + beatsAfter);
    };
    const auto candidates = [&](const std::function<void(const Pair&, double seconds)>& take) {
        for (std::size_t i = beatsBefore; i + beatsAfter < count; ++i)
            for (std::size_t j = i + kBeatsPerBar; j + beatsAfter <= count; j += kBeatsPerBar) {
                const double seconds = beats[j] - beats[i];
                if (seconds >= LoopFinder::kShortestLoop && seconds <= kLongestLoop)
                    take({i, j, score(i, j)}, seconds);
            }
    };
    // A loop shorter than kPreferredLoop is heard going round: it counts as
    // up to kShortLoopCost less alike than it is.
    const auto value = [](const Pair& pair, double seconds) {
        return pair.score -
               kShortLoopCost * std::max(0.0, 1 - seconds / LoopFinder::kPreferredLoop);
    };
    double best = -2;
    candidates(
        [&](const Pair& pair, double seconds) { best = std::max(best, value(pair, seconds)); });
    if (best <= -2)
        return std::nullopt;
    std::optional<Pair> chosen;
    double chosenSeconds = 0;
    candidates([&](const Pair& pair, double seconds) {
        if (value(pair, seconds) < best - kNearBest)
            return;
        if (!chosen || seconds > chosenSeconds + 1e-9) {
            chosen = pair;
            chosenSeconds = seconds;
        }
    });
    return chosen;
}

// The normalized correlation of `length` samples from `one` and from `other`.
double correlation(const std::vector<float>& mono, std::ptrdiff_t one, std::ptrdiff_t other,
                   std::ptrdiff_t length) {
    double cross = 0;
    double a = 0;
    double b = 0;
    for (std::ptrdiff_t n = 0; n < length; ++n) {
        const double x = mono[std::size_t(one + n)];
        const double y = mono[std::size_t(other + n)];
        cross += x * y;
        a += x * x;
        b += y * y;
    }
    return a > 0 && b > 0 ? cross / std::sqrt(a * b) : 0;
}

// How unlike the `length` samples before `one` are to those before `other`,
// 0 (the same) to 2 (opposite): what a blend of the two would smear.
double blendDifference(const std::vector<float>& mono, std::ptrdiff_t one, std::ptrdiff_t other,
                       std::ptrdiff_t length) {
    double difference = 0;
    double power = 0;
    for (std::ptrdiff_t n = 1; n <= length; ++n) {
        const double x = mono[std::size_t(one - n)];
        const double y = mono[std::size_t(other - n)];
        difference += (x - y) * (x - y);
        power += x * x + y * y;
    }
    return power > 0 ? difference / power : 0;
}

// Where `length` samples from `one` are most like those from `other` moved
// by -reach to reach: the lag, and the normalized correlation there. Through
// aubio's FFT: ten thousand lags over half a second, written out, would take
// longer than everything else the finder does.
std::pair<std::ptrdiff_t, double> bestLag(const std::vector<float>& mono, std::ptrdiff_t one,
                                          std::ptrdiff_t other, std::ptrdiff_t length,
                                          std::ptrdiff_t reach) {
    const std::ptrdiff_t searched = length + 2 * reach;
    uint_t size = 2;
    while (std::ptrdiff_t(size) < searched)
        size *= 2;
    const Fft fft(new_aubio_fft(size));
    const Vector a(new_fvec(size));
    const Vector b(new_fvec(size));
    const Vector spectrumA(new_fvec(size));
    const Vector spectrumB(new_fvec(size));
    if (!fft || !a || !b || !spectrumA || !spectrumB)
        return {0, 0};
    std::copy_n(mono.begin() + one, length, a->data);
    std::copy_n(mono.begin() + (other - reach), searched, b->data);
    aubio_fft_do_complex(fft.get(), a.get(), spectrumA.get());
    aubio_fft_do_complex(fft.get(), b.get(), spectrumB.get());
    // The conjugate of A's spectrum times B's, in aubio's layout (real
    // parts of bins 0 to N/2, then imaginary parts of N/2-1 down to 1).
    float* x = spectrumA->data;
    const float* y = spectrumB->data;
    x[0] *= y[0];
    x[size / 2] *= y[size / 2];
    for (uint_t k = 1; k < size / 2; ++k) {
        const float xr = x[k];
        const float xi = x[size - k];
        const float yr = y[k];
        const float yi = y[size - k];
        x[k] = xr * yr + xi * yi;
        x[size - k] = xr * yi - xi * yr;
    }
    aubio_fft_rdo_complex(fft.get(), spectrumA.get(), a.get());
    // Each lag's sum over B's own stretch of squares, for the normalizing.
    double power = 0;
    for (std::ptrdiff_t n = 0; n < length; ++n)
        power += double(b->data[n]) * b->data[n];
    std::ptrdiff_t best = 0;
    double bestValue = -1e300;
    for (std::ptrdiff_t lag = 0; lag <= 2 * reach; ++lag) {
        if (power > 1e-12) {
            const double value = a->data[lag] / std::sqrt(power);
            if (value > bestValue) {
                bestValue = value;
                best = lag;
            }
        }
        if (lag < 2 * reach)
            power += double(b->data[lag + length]) * b->data[lag + length] -
                     double(b->data[lag]) * b->data[lag];
    }
    const std::ptrdiff_t lag = best - reach;
    return {lag, correlation(mono, one, other + lag, length)};
}

// The start and end in samples, from beats to the sample: the end moved to
// where the waveform after it is most like that after the start, then both
// moved together, by up to half a beat, to where the blend before them
// differs least. The correlation at the seam, into `matched`.
std::pair<std::ptrdiff_t, std::ptrdiff_t> placeSeam(const std::vector<float>& mono, double start,
                                                    double end, double beat, double& matched) {
    const auto samples = [](double seconds) {
        return std::ptrdiff_t(std::lround(seconds * LoopFinder::kRate));
    };
    const std::ptrdiff_t size = std::ptrdiff_t(mono.size());
    // Less than half a beat: never onto the next beat.
    const std::ptrdiff_t reach = samples(std::min(kLagReach, 0.45 * beat));
    const std::ptrdiff_t span = samples(kMatchedSpan);
    const std::ptrdiff_t blend = samples(kBlendSpan);
    const std::ptrdiff_t shift = samples(beat / 2);
    std::ptrdiff_t s = samples(start);
    std::ptrdiff_t e = samples(end);
    // Room for every look: the blend and half a beat before, the lag and
    // the span after.
    s = std::max(s, blend + shift + 1);
    e = std::clamp(e, s + samples(LoopFinder::kShortestLoop), size - reach - span - shift - 1);
    matched = 0;
    if (e - s < samples(LoopFinder::kShortestLoop) || s + span >= size)
        return {s, e};
    const auto [lag, correlated] = bestLag(mono, s, e, span, reach);
    const std::ptrdiff_t bestLag = lag;
    const double best = correlated;
    e += bestLag;
    matched = best;
    std::ptrdiff_t bestShift = 0;
    double least = 3;
    const std::ptrdiff_t step = std::max<std::ptrdiff_t>(1, samples(kPlacingStep));
    for (std::ptrdiff_t by = -shift; by <= shift; by += step) {
        if (e + by + span >= size || s + by - blend < 1)
            continue;
        const double difference = blendDifference(mono, s + by, e + by, blend);
        if (difference < least - 1e-12) {
            least = difference;
            bestShift = by;
        }
    }
    return {s + bestShift, e + bestShift};
}
} // namespace

bool LoopFinder::find(const std::vector<float>& mono, FoundLoop& loop,
                      const std::function<bool()>& keepGoing) {
    const double length = double(mono.size()) / kRate;
    if (length < 2 * kShortestLoop)
        return false;
    const std::optional<Hearing> heard = hear(mono, keepGoing);
    if (!heard)
        return false;
    const std::vector<double> beats = beatsToUse(*heard, length);
    const BeatFeatures features = featuresOfBeats(*heard, beats);
    const std::optional<Pair> pair = bestPair(features, beats, keepGoing);
    if (!pair)
        return false;
    const double beat = (beats[pair->end] - beats[pair->start]) / double(pair->end - pair->start);
    double matched = 0;
    const auto [start, end] = placeSeam(mono, beats[pair->start], beats[pair->end], beat, matched);
    // Music that sounds the same throughout (noise, a drone) is alike
    // anywhere: what counts is how much more alike the loop's ends are than
    // two moments of the song usually are. The waveform's match at the seam
    // weighs in too, though not alone: music played again is seldom the same
    // samples, and the seam's blend smooths what differs.
    const double typical = typicalLikeness(features);
    const double contrast =
        typical < 1 ? std::clamp((pair->score - typical) / (1 - typical), 0.0, 1.0) : 0.0;
    const double score =
        contrast * (kLikenessShare + (1 - kLikenessShare) * std::clamp(matched, 0.0, 1.0));
    if (end - start < std::ptrdiff_t(kShortestLoop * kRate) || score < kLeastScore)
        return false;
    loop = {double(start) / kRate, double(end) / kRate, score};
    return true;
}

Result FindSongLoop(const QString& path, FoundLoop& loop, const std::function<bool()>& keepGoing) {
    if (!QFileInfo(path).isFile() || !QFileInfo(path).isReadable())
        return {Failure::SourceUnreadable, {}, path};
    std::vector<float> mono;
    const std::size_t most = std::size_t(LoopFinder::kLongestLooked * LoopFinder::kRate);
    bool full = false;
    Result decoded = SongDecoder::decode(
        path, LoopFinder::kRate, 1,
        [&](const float* samples, int frames) {
            const std::size_t room = most - mono.size();
            mono.insert(mono.end(), samples, samples + std::min(room, std::size_t(frames)));
            full = mono.size() >= most;
            return !full;
        },
        [&](qint64, qint64) { return !keepGoing || keepGoing(); });
    if (decoded.failure == Failure::Cancelled && full)
        decoded = {};
    if (!decoded.ok())
        return decoded;
    if (!LoopFinder::find(mono, loop, keepGoing))
        return keepGoing && !keepGoing() ? Result{Failure::Cancelled, {}, path}
                                         : Result{Failure::NoLoopFound, {}, path};
    return {};
}
