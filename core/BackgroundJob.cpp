// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/BackgroundJob.h"

#include <algorithm>
#include <cmath>

// Turns transferred bytes into a whole percentage and shares a job's progress between the thread
// doing the work and the one watching. Copy routines and beginPart write the figures under m_mutex
// and latest returns a snapshot of them. requestStop only sets a flag, which takes effect when a
// copy routine or keepGoing is next called.
int ProgressPosition(std::int64_t total, std::int64_t transferred) {
    // A zero total gives infinity or NaN here, which the check below turns into 0.
    const double quotient = static_cast<double>(transferred) / static_cast<double>(total);
    const double percent = quotient * 100.0;
    // Converting a value outside the 64-bit range is undefined, so those count
    // as not finite too.
    if (!std::isfinite(percent) || std::fabs(percent) >= 9.2e18)
        return 0;
    const auto truncated = static_cast<std::int64_t>(percent);
    return static_cast<int>(static_cast<std::uint32_t>(truncated));
}

namespace {
// Each part's share of the whole, in the figures a job of parts publishes.
constexpr std::int64_t kPartScale = 1 << 20;
} // namespace

CopyProgressRoutine JobProgress::copyRoutine() {
    int copy = 0;
    {
        std::lock_guard lock(m_mutex);
        copy = m_copies++;
    }
    // The routine captures this, so the JobProgress must outlive it.
    return [this, copy](std::int64_t total, std::int64_t copied) {
        std::lock_guard lock(m_mutex);
        if (m_partsCopy < 0) {
            m_figures = {copy, total, copied};
        } else {
            // Clamping keeps a part within its own share: 50 of 100 bytes gives 524288.
            const std::int64_t within =
                total > 0 ? std::clamp<std::int64_t>(copied, 0, total) * kPartScale / total : 0;
            const std::int64_t whole = std::int64_t(m_part) * kPartScale + within;
            // Each new copy within a part restarts from zero, so the maximum stops the published
            // figure moving backwards.
            m_figures = {m_partsCopy, std::int64_t(m_parts) * kPartScale,
                         std::max(m_figures.copied, whole)};
        }
        return m_stop ? Progress::Stop : Progress::Continue;
    };
}

void JobProgress::beginPart(int index, int count) {
    std::lock_guard lock(m_mutex);
    // The first call switches from per-copy figures to one running total under a single copy
    // number.
    if (m_partsCopy < 0) {
        m_partsCopy = m_copies++;
        m_figures = {m_partsCopy, std::int64_t(std::max(count, 1)) * kPartScale, 0};
    }
    m_parts = std::max(count, 1);
    m_part = std::clamp(index, 0, m_parts - 1);
    m_figures.total = std::int64_t(m_parts) * kPartScale;
    m_figures.copied = std::max(m_figures.copied, std::int64_t(m_part) * kPartScale);
}

// Counts from 1; {0, 0} means beginPart has not been called.
std::pair<int, int> JobProgress::partUnderWay() const {
    std::lock_guard lock(m_mutex);
    return m_partsCopy < 0 ? std::pair{0, 0} : std::pair{m_part + 1, m_parts};
}

bool JobProgress::stopRequested() const {
    std::lock_guard lock(m_mutex);
    return m_stop;
}

std::function<bool()> JobProgress::keepGoing() const {
    return [this] { return !stopRequested(); };
}

JobProgress::Figures JobProgress::latest() const {
    std::lock_guard lock(m_mutex);
    return m_figures;
}

void JobProgress::requestStop() {
    std::lock_guard lock(m_mutex);
    m_stop = true;
}
