// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Failure.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct SongEdit;

// How loud a song or a track is: its integrated loudness (EBU R128 / ITU-R BS.1770) and
// its highest decoded sample, both over the whole file.
struct Loudness {
    double lufs = 0; // -HUGE_VAL for silence
    double peak = 0; // linear, 1.0 is full scale
    bool silent() const;
};

// Decodes `path` with libmpg123 (a song of another format with FFmpeg) and
// measures it with libebur128. A mono file counts as the same signal on both
// speakers, as a game plays it. Fails with NotMp3 for a file without audio, TrackUnreadable when it
// cannot be read, Cancelled when `keepGoing` says stop (asked between blocks).
// `progress` hears after each block how many of the file's bytes are read.
using MeasureProgress = std::function<void(qint64 done, qint64 total)>;
Result MeasureLoudness(const QString& path, Loudness& loudness,
                       const std::function<bool()>& keepGoing = {},
                       const MeasureProgress& progress = {});

// The loudness of `path` as `edit` cuts, fades and loops it (any format the
// decoder reads, at the song's own rate): what the replacement will hold of
// it. Not remembered: the same song is edited anew each time.
Result MeasureEditedLoudness(const QString& path, const SongEdit& edit, Loudness& loudness,
                             const std::function<bool()>& keepGoing = {},
                             const MeasureProgress& progress = {});

// Measures every file of `files`, as many at once as the machine has cores,
// and hands each outcome to `report` on the calling thread in the files'
// order, as soon as it and every one before it are measured.
void MeasureLoudnessInOrder(const QStringList& files,
                            const std::function<void(qsizetype index, const Result& measured,
                                                     const Loudness& loudness)>& report);

// The whole number of 1.5 dB steps that brings `song` to `target`'s loudness,
// lowered as far as needed to keep every decoded sample within full scale.
// Zero when either is silent.
int GainStepsToMatch(const Loudness& target, const Loudness& song);

// The gain in dB that brings `song` exactly to `target`'s loudness, for a song
// whose samples are scaled before they are encoded; lowered as far as needed
// to keep its highest sample within full scale. Zero when either is silent.
double GainToMatch(const Loudness& target, const Loudness& song);
