#include "workflow/TrackReplacement.h"

#include "app/GlobalTexts.h"
#include "platform/AudioService.h"
#include "platform/UserInterfaceService.h"
#include "workflow/PathText.h"
#include "workflow/WindowControls.h"
#include "workflow/WorkflowContext.h"

#include <QFileInfo>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace {
const QString kMusicFolder = QStringLiteral("music");
const QString kRefusalTitle = QStringLiteral("出错了兄弟");
const QString kNoRowText = QStringLiteral("老兄,请选择上面的MP3文件呀,你不选怎么替换!");
const QString kNoGameFolderText = QStringLiteral("老兄,请先点“打开”指定游戏目录,再来替换!");
const QString kNoTrackText = QStringLiteral("老兄,请先选择要替换的音乐,再来替换!");
const QString kSameFileText =
    QStringLiteral("所选的MP3就是要替换的这首音乐本身,不用替换。音乐没有改动。");
const QString kSuccessText = QStringLiteral("替换成功");
const QString kSuccessTitle = QStringLiteral("提示");

// Compares the files, not the texts: two spellings can name one file.
bool SameFile(const QString& a, const QString& b) {
    std::error_code ignored;
    return std::filesystem::equivalent(QFileInfo(a).filesystemFilePath(),
                                       QFileInfo(b).filesystemFilePath(), ignored);
}
} // namespace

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
    return kProgressContinue;
}

QString ReplaceFailureText(const CopyResult& result) {
    QString reason;
    switch (result.failure) {
    case CopyFailure::None:
        return {};
    case CopyFailure::SourceUnreadable:
        reason = QStringLiteral("无法读取所选的MP3文件,它可能已被移走或删除。");
        break;
    case CopyFailure::SourceChanged:
        reason = QStringLiteral("复制时所选的MP3文件被改动或删除了。");
        break;
    case CopyFailure::TargetFolderMissing:
        reason = QStringLiteral("游戏目录里没有music文件夹。");
        break;
    case CopyFailure::TargetIsFolder:
        reason = QStringLiteral("要替换的音乐是一个文件夹,不是文件。");
        break;
    case CopyFailure::DiskFull:
        reason = QStringLiteral("磁盘空间不足。");
        break;
    case CopyFailure::Cancelled:
        reason = QStringLiteral("复制被取消了。");
        break;
    case CopyFailure::WriteFailed:
        reason = QStringLiteral("无法写入游戏的music文件夹（%1）。").arg(result.detail);
        break;
    }
    return QStringLiteral("替换失败：") + reason + QStringLiteral("原来的音乐没有改动。");
}

void ReplaceTrack(const WorkflowContext& context) {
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

    const QString target = globals.GameFolder + kMusicFolder + PathSeparator() + trackName;
    const QString source = controls.mp3RowText(row);
    if (SameFile(source, target)) {
        ui.messageBox(kSameFileText, kMessageError, kRefusalTitle);
        return;
    }

    ui.processPendingEvents();
    const CopyResult result = context.services.copier.copyReplacing(
        source, target, [&context](std::int64_t total, std::int64_t transferred) {
            return ReportCopyProgress(context, total, transferred);
        });
    controls.setProgress(0);

    if (result.succeeded())
        ui.messageBox(kSuccessText, kMessageOk, kSuccessTitle);
    else
        ui.messageBox(ReplaceFailureText(result), kMessageError, kRefusalTitle);
}
