// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/BackgroundJob.h"

// Carries progress figures out of running copies and a stop request into them, with one mutex
// guarding all the state. The returned functions capture this object, so it must outlive them.
// Copies are numbered from 0 as their routines are made.
CopyProgressRoutine JobProgress::copyRoutine() {
    int copy = 0;
    {
        std::lock_guard lock(m_mutex);
        copy = m_copies++;
    }
    return [this, copy](std::int64_t total, std::int64_t copied) {
        std::lock_guard lock(m_mutex);
        m_figures = {copy, total, copied};
        // A stop request reaches the copy at its next progress call, not at once.
        return m_stop ? kProgressContinue + 1 : kProgressContinue;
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
