// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/BackgroundJob.h"

#include <cmath>

int ProgressPosition(std::int64_t total, std::int64_t transferred) {
    const double quotient = static_cast<double>(transferred) / static_cast<double>(total);
    const double percent = quotient * 100.0;
    // Converting a value outside the 64-bit range is undefined, so those count
    // as not finite too.
    if (!std::isfinite(percent) || std::fabs(percent) >= 9.2e18)
        return 0;
    const auto truncated = static_cast<std::int64_t>(percent);
    return static_cast<int>(static_cast<std::uint32_t>(truncated));
}

CopyProgressRoutine JobProgress::copyRoutine() {
    int copy = 0;
    {
        std::lock_guard lock(m_mutex);
        copy = m_copies++;
    }
    return [this, copy](std::int64_t total, std::int64_t copied) {
        std::lock_guard lock(m_mutex);
        m_figures = {copy, total, copied};
        return m_stop ? Progress::Stop : Progress::Continue;
    };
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
