// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/FileCopyService.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <utility>

// The bar position for `transferred` of `total` bytes: the quotient times 100,
// truncated; 0 when that is not a finite number (a total of 0).
int ProgressPosition(std::int64_t total, std::int64_t transferred);

// How long the waiting thread sleeps between two turns: well inside one frame
// (16 ms), so a turn's own work and the scheduler's delay still fit in it.
inline constexpr std::chrono::milliseconds kWaitTurn{8};

// The figures a job running on a worker thread shares with the thread that
// waits for it, and the waiting thread's request to stop.
class JobProgress {
public:
    struct Figures {
        int copy = -1; // which copy of the job the figures belong to; -1 before the first
        std::int64_t total = 0;
        std::int64_t copied = 0;
    };

    // Worker side: a routine for one copy, which publishes its figures and
    // asks the copy to stop once a stop was requested.
    CopyProgressRoutine copyRoutine();
    // A job of several parts (the tracks of a pack) shows as one copy over
    // all of them: from now on every copy's figures are a share of part
    // `index` of `count`, and the whole never goes backwards.
    void beginPart(int index, int count);
    bool stopRequested() const;
    std::function<bool()> keepGoing() const;
    // Which part is under way, from 1, and of how many; {0, 0} before the
    // first or in a job without parts. Safe from any thread.
    std::pair<int, int> partUnderWay() const;

    // Waiting side.
    Figures latest() const;
    void requestStop();

private:
    mutable std::mutex m_mutex;
    Figures m_figures;
    int m_copies = 0;
    int m_partsCopy = -1; // the one copy all parts show as; -1 without parts
    int m_part = 0;
    int m_parts = 0;
    bool m_stop = false;
};

// Runs `job` on a worker thread while the calling thread waits in turns of at
// most kWaitTurn. Each turn calls `onFigures` with the latest figures of the
// copy under way (first (total, 0) for each copy, never going backwards, and
// the final figures once the job is done), or `onIdle` while no copy has
// started (it returns like `onFigures`). A turn that answers Stop asks the job to stop; the job
// notices between two chunks.
template <typename Result>
Result RunJobWhileWaiting(const std::function<Result(JobProgress&)>& job,
                          const std::function<Progress(std::int64_t, std::int64_t)>& onFigures,
                          const std::function<Progress()>& onIdle) {
    JobProgress progress;
    std::future<Result> done =
        std::async(std::launch::async, [&job, &progress] { return job(progress); });

    JobProgress::Figures shown;
    // Shows `now`, starting each copy at (total, 0); false when asked to stop.
    auto show = [&](const JobProgress::Figures& now) {
        if (now.copy != shown.copy) {
            shown = {now.copy, now.total, 0};
            if (onFigures(shown.total, 0) != Progress::Continue)
                return false;
            if (now.copied == 0)
                return true;
        }
        shown.copied = now.copied;
        return onFigures(shown.total, shown.copied) == Progress::Continue;
    };
    while (done.wait_for(kWaitTurn) != std::future_status::ready) {
        const JobProgress::Figures now = progress.latest();
        const bool goOn = now.copy < 0 ? onIdle() == Progress::Continue : show(now);
        if (!goOn)
            progress.requestStop();
    }
    // The last figures the job reached, unless the last turn showed them.
    const JobProgress::Figures last = progress.latest();
    if (last.copy >= 0 && (last.copy != shown.copy || last.copied != shown.copied))
        show(last);
    return done.get();
}
