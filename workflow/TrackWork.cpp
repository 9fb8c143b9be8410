// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/TrackWork.h"

#include "core/BackgroundJob.h"
#include "core/store/OriginalsStore.h"
#include "platform/UserInterfaceService.h"
#include "workflow/GlobalTexts.h"
#include "workflow/WindowControls.h"
#include "workflow/WorkSession.h"
#include "workflow/WorkflowContext.h"

Progress ReportCopyProgress(const WorkflowContext& context, std::int64_t total,
                            std::int64_t transferred) {
    context.controls.setProgress(ProgressPosition(total, transferred));
    context.services.ui.processPendingEvents();
    return context.session.closeRequested ? Progress::Stop : Progress::Continue;
}

Result RunTrackWork(const WorkflowContext& context,
                    const std::function<Result(JobProgress&)>& operation) {
    context.session.busy = true;
    context.controls.setWorking(true);
    const Result outcome = RunJobWhileWaiting<Result>(
        operation,
        [&context](std::int64_t total, std::int64_t copied) {
            return ReportCopyProgress(context, total, copied);
        },
        [&context] {
            context.services.ui.processPendingEvents();
            // Closing before the copy started stops the work as well.
            return context.session.closeRequested ? Progress::Stop : Progress::Continue;
        });
    context.controls.setProgress(0);
    return outcome;
}

void EndTrackWork(const WorkflowContext& context) {
    ShowReplacedTracks(context);
    context.controls.setWorking(false);
    context.session.busy = false;
}

void ShowReplacedTracks(const WorkflowContext& context) {
    QStringList names;
    for (const KeptTrack& kept : context.originals.keptTracks(context.globals.GameFolder))
        names << kept.trackName;
    context.controls.markReplacedTracks(names);
}
