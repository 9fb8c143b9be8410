// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/TrackReplacement.h"

#include "platform/AudioService.h"
#include "platform/UserInterfaceService.h"
#include "workflow/BackgroundJob.h"
#include "workflow/GameTrack.h"
#include "workflow/GlobalTexts.h"
#include "workflow/OriginalsStore.h"
#include "workflow/WindowControls.h"
#include "workflow/WorkSession.h"
#include "workflow/WorkflowContext.h"

#include <QFileInfo>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace {
const QString kRefusalTitle = QStringLiteral("出错了兄弟");
const QString kNoRowText = QStringLiteral("老兄,请选择上面的MP3文件呀,你不选怎么替换!");
const QString kNoGameFolderText = QStringLiteral("老兄,请先点“打开”指定游戏目录,再来替换!");
const QString kNoTrackText = QStringLiteral("老兄,请先选择要替换的音乐,再来替换!");
const QString kSuccessTitle = QStringLiteral("提示");
} // namespace

const QString kReplacedText = QStringLiteral("替换成功");
const QString kSameFileText =
    QStringLiteral("所选的MP3就是要替换的这首音乐本身,不用替换。音乐没有改动。");

// Compares the files, not the texts: two spellings can name one file.
bool SameFile(const QString& a, const QString& b) {
    std::error_code ignored;
    return std::filesystem::equivalent(QFileInfo(a).filesystemFilePath(),
                                       QFileInfo(b).filesystemFilePath(), ignored);
}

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

int ReportCopyProgress(const WorkflowContext& context, std::int64_t total,
                       std::int64_t transferred) {
    context.controls.setProgress(ProgressPosition(total, transferred));
    context.services.ui.processPendingEvents();
    return context.session.closeRequested ? kProgressContinue + 1 : kProgressContinue;
}

OperationOutcome RunTrackWork(const WorkflowContext& context,
                              const std::function<OperationOutcome(JobProgress&)>& operation) {
    context.session.busy = true;
    context.controls.setWorking(true);
    const OperationOutcome outcome = RunJobWhileWaiting<OperationOutcome>(
        operation,
        [&context](std::int64_t total, std::int64_t copied) {
            return ReportCopyProgress(context, total, copied);
        },
        [&context] {
            context.services.ui.processPendingEvents();
            // Closing before the copy started stops the work as well.
            return context.session.closeRequested ? kProgressContinue + 1 : kProgressContinue;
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

void ReplaceTrack(const WorkflowContext& context) {
    // One replacement at a time: the controls are disabled meanwhile, and a
    // call that still gets here (a queued click) starts nothing.
    if (context.session.busy)
        return;
    const GlobalTexts& globals = context.globals;
    WindowControls& controls = context.controls;
    UserInterfaceService& ui = context.services.ui;

    context.services.audio.stop();

    const int row = controls.currentMp3Row();
    if (row < 0) {
        ui.messageBox(kNoRowText, kMessageError, kRefusalTitle);
        return;
    }
    // Without a game folder the target would be relative to wherever the
    // program was started; without a track it would be the music folder itself.
    if (globals.GameFolder.isEmpty()) {
        ui.messageBox(kNoGameFolderText, kMessageError, kRefusalTitle);
        return;
    }
    const QString trackName = controls.chosenTrack();
    if (trackName.isEmpty()) {
        ui.messageBox(kNoTrackText, kMessageError, kRefusalTitle);
        return;
    }

    const GameTrack track{globals.GameFolder,
                          MusicFolderPath(context.services.files, globals.GameFolder), trackName};
    const QString source = controls.mp3RowText(row);
    if (SameFile(source, track.path())) {
        ui.messageBox(kSameFileText, kMessageError, kRefusalTitle);
        return;
    }

    TrackOperations operations(context.services.copier, context.services.inspector,
                               context.originals);
    const OperationOutcome outcome = RunTrackWork(
        context, [&](JobProgress& job) { return operations.replace(track, source, job); });

    if (outcome.kind == OperationOutcome::Kind::Done)
        ui.messageBox(kReplacedText, kMessageOk, kSuccessTitle);
    else if (outcome.kind == OperationOutcome::Kind::Failed)
        ui.messageBox(outcome.failureText, kMessageError, kRefusalTitle);
    // Cancelled: the window is closing and nobody is there to tell.
    EndTrackWork(context);
}
