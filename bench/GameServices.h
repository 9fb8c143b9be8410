// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the benchmarks that work on a game share: the real services over a
// store of their own, a job run as the window runs one, and a median.

#include "core/BackgroundJob.h"
#include "core/store/OriginalsStore.h"
#include "platform/QtFileService.h"
#include "platform/SafeFileCopier.h"
#include "platform/TagLibAudioInspector.h"

#include <algorithm>
#include <functional>
#include <vector>

struct BenchServices {
    explicit BenchServices(const QString& store) : originals(store) {}
    QtFileService files;
    SafeFileCopier copier;
    TagLibAudioInspector inspector;
    OriginalsStore originals;
};

inline Result runJob(const std::function<Result(JobProgress&)>& job) {
    return RunJobWhileWaiting<Result>(
        job, [](std::int64_t, std::int64_t) { return Progress::Continue; },
        [] { return Progress::Continue; });
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
