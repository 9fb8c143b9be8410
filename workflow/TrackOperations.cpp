// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "workflow/TrackOperations.h"

#include "platform/AudioFileInspector.h"
#include "workflow/BackgroundJob.h"
#include "workflow/FileDigest.h"
#include "workflow/OriginalsStore.h"

#include <QDir>
#include <QFileInfo>

// Replaces a game track with a chosen MP3 and puts kept originals back, ending as done, failed
// with a text, or cancelled. replace checks source and target, digests the source, has the store
// prepare, copies, then tells the store how the copy went. restore and restoreAll both go through
// restoreOne, which compares the file on disk with the store's record before it writes. The
// digests noted during a replacement are what later lets a restore recognise the file as ours.
const QString kNotMp3Text =
    QStringLiteral("替换失败：所选的文件不是有效的MP3音乐。原来的音乐没有改动。");

namespace {
const QString kReplaceFailed = QStringLiteral("替换失败：");
const QString kReplaceUnchanged = QStringLiteral("原来的音乐没有改动。");
const QString kRestoreFailed = QStringLiteral("还原失败：");
const QString kRestoreUnchanged = QStringLiteral("现在的音乐没有改动。");

OperationOutcome failed(const QString& text) {
    return {OperationOutcome::Kind::Failed, text};
}

OperationOutcome cancelled() {
    return {OperationOutcome::Kind::Cancelled, {}};
}

// A missing track holds nothing, so a restore goes on to write it. When either side is a link,
// only the link targets are compared and the digests are ignored.
bool holds(const TrackState& state, const OriginalTrack& content) {
    if (!state.exists)
        return false;
    if (state.content.isLink() || content.isLink())
        return state.content.linkTarget == content.linkTarget;
    return state.content.sha256 == content.sha256;
}

// Failures of the track's place that are plain before anything is read.
std::optional<CopyResult> checkTrackPlace(const GameTrack& track) {
    if (!QFileInfo(track.musicFolder).isDir())
        return CopyResult{CopyFailure::TargetFolderMissing, track.musicFolder};
    const QFileInfo target(track.path());
    // isDir follows links, so a link pointing to a folder passes; only a real folder is refused.
    if (target.isDir() && !target.isSymLink())
        return CopyResult{CopyFailure::TargetIsFolder, track.path()};
    return std::nullopt;
}
} // namespace

// The texts are whole sentences, because callers join them directly with a prefix and a closing
// sentence. None gives an empty text.
QString CopyFailureReason(const CopyResult& result) {
    switch (result.failure) {
    case CopyFailure::None:
        return {};
    case CopyFailure::SourceUnreadable:
        return QStringLiteral("无法读取所选的MP3文件,它可能已被移走或删除。");
    case CopyFailure::SourceChanged:
        return QStringLiteral("复制时所选的MP3文件被改动或删除了。");
    case CopyFailure::TargetFolderMissing:
        return QStringLiteral("游戏目录里没有music文件夹。");
    case CopyFailure::TargetIsFolder:
        return QStringLiteral("要替换的音乐是一个文件夹,不是文件。");
    case CopyFailure::TargetReadOnly:
        return QStringLiteral("音乐文件“%1”是只读的,不能写入。")
            .arg(QFileInfo(result.detail).fileName());
    case CopyFailure::PathTooLong:
        return QStringLiteral("文件的路径太长,超出了系统允许的长度。");
    case CopyFailure::DiskFull:
        return QStringLiteral("磁盘空间不足。");
    case CopyFailure::Cancelled:
        return QStringLiteral("复制被取消了。");
    case CopyFailure::WriteFailed:
        return QStringLiteral("无法写入游戏的music文件夹（%1）。").arg(result.detail);
    }
    // Reached only by a value outside the enumerators above.
    return {};
}

// DiskFull, for example, gives "替换失败：磁盘空间不足。原来的音乐没有改动。"
QString ReplaceFailureText(const CopyResult& result) {
    return kReplaceFailed + CopyFailureReason(result) + kReplaceUnchanged;
}

TrackOperations::TrackOperations(FileCopyService& copier, AudioFileInspector& inspector,
                                 OriginalsStore& originals)
    : m_copier(copier), m_inspector(inspector), m_originals(originals) {}

OperationOutcome TrackOperations::replace(const GameTrack& track, const QString& source,
                                          JobProgress& job) {
    // Tested before the inspector runs, so a file that has vanished is reported as unreadable and
    // not as invalid music.
    if (!QFileInfo(source).isFile())
        return failed(ReplaceFailureText({CopyFailure::SourceUnreadable, source}));
    // A file that is not music would break the game's music, or the game.
    if (!m_inspector.inspect(source).isMpegAudio)
        return failed(kNotMp3Text);
    if (const auto misplaced = checkTrackPlace(track))
        return failed(ReplaceFailureText(*misplaced));

    const std::optional<QString> incoming = Sha256OfFile(source, job.keepGoing());
    // The stop is looked at before the digest, so an interrupted read ends as cancelled, whatever
    // the digest holds.
    if (job.stopRequested())
        return cancelled();
    if (!incoming)
        return failed(ReplaceFailureText({CopyFailure::SourceUnreadable, source}));

    // Filled by prepareReplacement and handed back to finishReplacement, which every path that
    // gets past a successful preparation must call.
    std::optional<KeptTrack> before;
    const OriginalsStore::Result kept = m_originals.prepareReplacement(
        track.gameFolder, track.name, track.path(), *incoming, job.keepGoing(), before);
    if (job.stopRequested()) {
        m_originals.finishReplacement(track.gameFolder, track.name, false, before);
        return cancelled();
    }
    // Without a successful preparation the copy never starts, so the track is not overwritten
    // before its original is kept.
    if (!kept.ok())
        return failed(kReplaceFailed + kept.failure + kReplaceUnchanged);

    const CopyResult copied = m_copier.copyReplacing(source, track.path(), job.copyRoutine());
    // A record that cannot be updated now is no loss: the incoming digest is
    // noted already, so the next replacement still knows the track as ours.
    m_originals.finishReplacement(track.gameFolder, track.name, copied.succeeded(), before);
    // A cancelled copy has already been passed to the store as not succeeded, just like a failed
    // one.
    if (copied.failure == CopyFailure::Cancelled)
        return cancelled();
    if (!copied.succeeded())
        return failed(ReplaceFailureText(copied));
    return {};
}

// Returns the reason of a failure. An empty text means success or cancellation, so callers must
// look at wasCancelled before the text.
QString TrackOperations::restoreOne(const GameTrack& track, JobProgress& job, bool& wasCancelled) {
    wasCancelled = false;
    const std::optional<KeptTrack> kept = m_originals.keptTrack(track.gameFolder, track.name);
    if (!kept)
        return QStringLiteral("这首音乐没有保存的原始音乐。");
    if (const auto misplaced = checkTrackPlace(track))
        return CopyFailureReason(*misplaced) + kRestoreUnchanged;

    const std::optional<TrackState> now = ReadTrackState(track.path(), job.keepGoing());
    if (job.stopRequested()) {
        wasCancelled = true;
        return {};
    }
    // An empty result means the state could not be read; a track that is merely absent comes back
    // with exists false and can still be restored.
    if (!now)
        return QStringLiteral("无法读取现在的音乐文件。") + kRestoreUnchanged;
    if (holds(*now, kept->original)) {
        m_originals.forget(track.gameFolder, track.name);
        return {}; // the original is there already
    }
    // A missing track counts as ours, since nothing would be overwritten. The pending digest
    // covers a copy whose record was not updated: with A as last written and B pending, a file of
    // digest B is still ours. A link other than the original matches neither and counts as
    // changed.
    const bool ours = !now->exists ||
                      (!now->content.isLink() && (now->content.sha256 == kept->lastWrittenSha256 ||
                                                  now->content.sha256 == kept->pendingSha256));
    if (!ours) {
        // The game (an update) or another program wrote the track after us:
        // that file is newer than the kept original, which is stale now.
        m_originals.forget(track.gameFolder, track.name);
        return QStringLiteral("替换之后这首音乐又被游戏更新或别的程序改动过,"
                              "现在的文件比保存的原始音乐更新,所以没有用旧文件覆盖它。");
    }

    CopyResult written;
    if (kept->original.isLink()) {
        // A link is made anew from its recorded target, so there is no kept file to check.
        written = m_copier.linkReplacing(kept->original.linkTarget, track.path());
    } else {
        const QString keptFile = m_originals.keptFilePath(kept->original.sha256);
        // The kept file is digested again before the track is touched, so a damaged original is
        // found while the present music is still in place.
        const std::optional<QString> digest = Sha256OfFile(keptFile, job.keepGoing());
        if (job.stopRequested()) {
            wasCancelled = true;
            return {};
        }
        if (!digest || *digest != kept->original.sha256)
            return QStringLiteral("保存的原始音乐已损坏或丢失（%1）,不能用它还原。")
                       .arg(QDir::toNativeSeparators(keptFile)) +
                   kRestoreUnchanged;
        written = m_copier.copyReplacing(keptFile, track.path(), job.copyRoutine());
    }
    if (written.failure == CopyFailure::Cancelled) {
        wasCancelled = true;
        return {};
    }
    if (!written.succeeded())
        return CopyFailureReason(written) + kRestoreUnchanged;
    // The record goes only after the write succeeded; a failed or cancelled write leaves it for
    // another try. If dropping it fails, the text says so, although the track is already restored.
    if (const OriginalsStore::Result forgotten = m_originals.forget(track.gameFolder, track.name);
        !forgotten.ok())
        return QStringLiteral("原始音乐已还原,但记录没能更新：") + forgotten.failure;
    return {};
}

OperationOutcome TrackOperations::restore(const GameTrack& track, JobProgress& job) {
    bool wasCancelled = false;
    const QString failure = restoreOne(track, job, wasCancelled);
    if (wasCancelled)
        return cancelled();
    if (!failure.isEmpty())
        return failed(kRestoreFailed + failure);
    return {};
}

// One track's failure does not stop the others: each adds a line of name and reason, joined at the
// end. A cancellation returns at once without the lines gathered so far, and tracks restored
// before it stay restored.
OperationOutcome TrackOperations::restoreAll(const QString& gameFolder, const QString& musicFolder,
                                             JobProgress& job) {
    QStringList failures;
    for (const KeptTrack& kept : m_originals.keptTracks(gameFolder)) {
        bool wasCancelled = false;
        const QString failure =
            restoreOne(GameTrack{gameFolder, musicFolder, kept.trackName}, job, wasCancelled);
        if (wasCancelled)
            return cancelled();
        if (!failure.isEmpty())
            failures << kept.trackName + QStringLiteral("：") + failure;
    }
    if (!failures.isEmpty())
        return failed(kRestoreFailed + failures.join(u'\n'));
    return {};
}
