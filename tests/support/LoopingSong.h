// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

// Songs whose loop is known to the sample: an intro, a section repeated a
// number of times, an outro. Chords held for a bar each and a noise burst on
// every beat, the same burst each time as a drum machine strikes; a soft hiss
// of its own under each repeat, so that no two are the same samples.
struct LoopingSong {
    int rate = 44100;
    double beat = 0.5;     // seconds
    int barsInSection = 4; // one chord a bar, four beats a bar
    int repeats = 5;
    double intro = 6;
    double outro = 6;
    unsigned seed = 1;

    double sectionSeconds() const { return beat * 4 * barsInSection; }
    double introEnds() const { return intro; }
    double repeatsEnd() const { return intro + sectionSeconds() * repeats; }

    std::vector<float> samples() const {
        std::mt19937 random(seed);
        std::normal_distribution<float> noise(0.0F, 1.0F);
        const std::array<std::array<double, 3>, 4> progression{{{261.6, 329.6, 392.0},
                                                                {220.0, 261.6, 329.6},
                                                                {174.6, 220.0, 261.6},
                                                                {196.0, 246.9, 293.7}}};
        std::vector<float> out;
        const auto frames = [&](double seconds) {
            return std::size_t(std::lround(seconds * rate));
        };
        // A chord for `seconds`, its phase counted from its own start.
        const auto chord = [&](const std::array<double, 3>& notes, double seconds, float level,
                               bool fading) {
            const std::size_t n = frames(seconds);
            for (std::size_t i = 0; i < n; ++i) {
                const double t = double(i) / rate;
                double sum = 0;
                for (const double note : notes)
                    sum += std::sin(2 * std::numbers::pi * note * t);
                const double fade = fading ? 1 - double(i) / double(n) : 1;
                out.push_back(float(sum / 3 * level * fade));
            }
        };
        std::vector<float> burst(frames(0.06));
        for (std::size_t i = 0; i < burst.size(); ++i)
            burst[i] = noise(random) * float(std::exp(-double(i) / (0.012 * rate)));
        // The burst on the beats of the stretch from `from`, and the hiss.
        const auto drums = [&](std::size_t from, float level, float hiss) {
            const std::size_t step = frames(beat);
            for (std::size_t at = from; at < out.size(); ++at) {
                const std::size_t into = (at - from) % step;
                out[at] +=
                    (into < burst.size() ? level * burst[into] : 0.0F) + hiss * noise(random);
            }
        };
        chord({293.7, 370.0, 440.0}, intro, 0.3F, false);
        drums(0, 0.2F, 0.003F);
        for (int r = 0; r < repeats; ++r) {
            const std::size_t from = out.size();
            // Past four bars the progression goes on a third higher, so that
            // a section of more bars does not hold a shorter one.
            for (int bar = 0; bar < barsInSection; ++bar) {
                std::array<double, 3> notes = progression[std::size_t(bar) % progression.size()];
                for (double& note : notes)
                    note *= std::pow(1.25, bar / 4);
                chord(notes, beat * 4, 0.3F, false);
            }
            drums(from, 0.4F, 0.003F);
        }
        chord({146.8, 185.0, 220.0}, outro, 0.3F, true);
        for (float& sample : out)
            sample = std::clamp(sample, -1.0F, 1.0F);
        return out;
    }

    // The song as a 16-bit mono WAV file; false when it cannot be written.
    bool writeWav(const QString& path) const {
        const std::vector<float> all = samples();
        QByteArray data;
        data.reserve(qsizetype(all.size() * 2));
        for (const float sample : all) {
            const qint16 value = qToLittleEndian(qint16(std::lround(sample * 32767)));
            data.append(reinterpret_cast<const char*>(&value), 2);
        }
        QByteArray header;
        const auto put32 = [&](quint32 value) {
            value = qToLittleEndian(value);
            header.append(reinterpret_cast<const char*>(&value), 4);
        };
        const auto put16 = [&](quint16 value) {
            value = qToLittleEndian(value);
            header.append(reinterpret_cast<const char*>(&value), 2);
        };
        header.append("RIFF");
        put32(quint32(36 + data.size()));
        header.append("WAVEfmt ");
        put32(16);
        put16(1); // PCM
        put16(1); // mono
        put32(quint32(rate));
        put32(quint32(rate * 2));
        put16(2);
        put16(16);
        header.append("data");
        put32(quint32(data.size()));
        QFile file(path);
        return file.open(QIODevice::WriteOnly) &&
               file.write(header + data) == header.size() + data.size();
    }
};
