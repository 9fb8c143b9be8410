// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/Texts.h"

#include "core/Loudness.h"
#include "core/MusicPack.h"
#include "core/store/TrackPool.h"

#include <QStringList>

#include <QDir>
#include <QFileInfo>

#include <cmath>

#include <algorithm>

namespace Texts {

namespace {
// Turns results, song edits, pack contents and shuffle pools into the Chinese sentences the window
// and the command line show. Failures run through one central switch, reason(), whose text the
// replace, restore, pack and shuffle messages wrap with their own beginning and end. A result that
// holds several tracks is spread into one line a track by passing the wording function itself to a
// helper, so the same switches serve one track and many. Names and paths pass through
// escapedName() in many of the texts, so that control characters can't break a line. Nothing here
// keeps state or changes a file: each function builds its text from its arguments.
const QString kReplaceFailed = QStringLiteral("替换失败：");
const QString kReplaceUnchanged = QStringLiteral("原来的音乐没有改动。");
// Added straight after a failure's own sentence, here and in packSkipReason(), so the text before
// it has to end with its own full stop.
const QString kRestoreFailed = QStringLiteral("还原失败：");
const QString kRestoreUnchanged = QStringLiteral("现在的音乐没有改动。");

// A path as the system writes it, and as a line can show it: a control
// character (a NUL would end the message there) is written as an escape.
QString native(const QString& path) {
    // escapedName() leaves backslashes alone, so the separators Windows uses come through as they
    // are.
    return escapedName(QDir::toNativeSeparators(path));
}

// One line a track: its name as a line can show it, then why it failed.
QString trackLines(const Result& result, QString (*why)(const Result&)) {
    // The wording is passed in as a function because reason() and restoreReason() say different
    // things of the same failure. Both hand themselves over here, so each track is worded by the
    // switch that met the group. With no tracks the result is an empty string.
    QStringList lines;
    for (const TrackResult& track : result.tracks)
        lines << trackLine(escapedName(track.track), why(track.result));
    return lines.join(u'\n');
}

// Which of a pack's rules it breaks, in the user's words.
QString packProblem(const Result& result) {
    // The quotation marks belong to the subject, which is why the texts below put %1 or %2 without
    // any of their own.
    const QString subject = QStringLiteral("“%1”").arg(escapedName(result.subject));
    // These texts are the middle of a sentence: reason() puts them between “这个音乐包不能用：” and a full
    // stop, so a new one must not end with punctuation. The limits come from the MusicPack
    // constants, so the message follows when a constant changes.
    switch (result.reason) {
    case Reason::PackTooManyFiles:
        return QStringLiteral("里面的文件超过 %1 个").arg(MusicPack::kMaxEntries);
    case Reason::PackNoManifest:
        return QStringLiteral("里面没有 %1").arg(MusicPack::kManifestName);
    case Reason::PackManifestUnreadable:
        return QStringLiteral("里面的 %1 读不出来").arg(MusicPack::kManifestName);
    case Reason::PackManifestTooLarge:
        return QStringLiteral("%1 大于 %2 字节")
            .arg(MusicPack::kManifestName)
            .arg(MusicPack::kMaxManifestBytes);
    case Reason::PackManifestNotJson:
        return QStringLiteral("%1 不是 JSON 格式").arg(MusicPack::kManifestName);
    case Reason::PackNoFormat:
        return QStringLiteral("%1 没有写明格式").arg(MusicPack::kManifestName);
    case Reason::PackNewerFormat:
        // Here the subject is the pack's format number, shown without the quotation marks that a
        // file name gets.
        return QStringLiteral("它是更新版本的 Tessaroon 做的（格式 %1），请先更新 Tessaroon")
            .arg(escapedName(result.subject));
    case Reason::PackTitleNotALine:
        return QStringLiteral("它的名字不是一行不超过 %1 个字的文字")
            .arg(MusicPack::kMaxTitleLength);
    case Reason::PackNoSongs:
        return QStringLiteral("%1 没有列出音乐").arg(MusicPack::kManifestName);
    case Reason::PackTooManySongs:
        return QStringLiteral("音乐超过 %1 首").arg(MusicPack::kMaxSongs);
    case Reason::PackSongNotAnObject:
        return QStringLiteral("%1 里有一首音乐没有写全").arg(MusicPack::kManifestName);
    case Reason::PackTrackNameNotPlain:
        return QStringLiteral("要替换的音乐%1不是一个简单的文件名").arg(subject);
    case Reason::PackSongNameNotPlain:
        return QStringLiteral("音乐包里的%1不是一个简单的文件名").arg(subject);
    case Reason::PackNoDigest:
        return QStringLiteral("%1没有写明 SHA-256").arg(subject);
    case Reason::PackNoSize:
        return QStringLiteral("%1的大小不在 1 到 %2 字节之间")
            .arg(subject)
            .arg(MusicPack::kMaxSongBytes);
    case Reason::PackSettingNotAFlag:
        return QStringLiteral("%1有一项设置不是 true 或 false").arg(subject);
    case Reason::PackEditNotAnEdit:
        return QStringLiteral("%1的剪辑不是能用的剪辑").arg(subject);
    case Reason::PackCreditNotALine:
        return subject.isEmpty() ? QStringLiteral("它的作者、版本或说明太长，或者含有控制字符")
                                 : QStringLiteral("%1的标题、艺术家、来源或许可不是一行不超过 %2 "
                                                  "个字的文字")
                                       .arg(subject)
                                       .arg(MusicPack::kMaxCreditLength);
    case Reason::PackOriginalNotKnown:
        return QStringLiteral("%1没有写全，或写错了它是为哪个版本的游戏音乐做的").arg(subject);
    case Reason::PackTrackTwice:
        return QStringLiteral("要替换的音乐%1出现了两次").arg(subject);
    case Reason::PackSongTwoContents:
        return QStringLiteral("%1对应了两份不同的内容").arg(subject);
    case Reason::PackTooManyBytes:
        return QStringLiteral("音乐加起来超过 %1 字节").arg(MusicPack::kMaxPackBytes);
    case Reason::PackSongMissing:
        // Both strings go into one arg() call, which fills the places in a single pass: a “%1” or
        // “%2” inside the file name stays plain text.
        return QStringLiteral("%1 写了%2，但音乐包里没有这个文件")
            .arg(MusicPack::kManifestName, subject);
    case Reason::PackCoverNotAFile:
        // This limit is written into the sentence and not taken from a constant, so it has to be
        // changed by hand if the accepted size changes.
        return QStringLiteral("封面图片没有写清楚是包里的哪个文件，或者超过了 1 MB");
    // Without a stated reason the general sentence after the switch is used, so the user still
    // gets a complete message.
    case Reason::None:
        break;
    }
    return QStringLiteral("它不是本程序能用的音乐包");
}

QString storeUnwritable(const Result& result) {
    return QStringLiteral("无法在%1保存原始音乐。").arg(native(result.path));
}
} // namespace

QString unlistableNames(int count) {
    return QStringLiteral("有%1个文件的名字不是UTF-8编码，无法列出。请先把它们改名。").arg(count);
}

// The central wording of a failure. It is shown alone, after a track's name, inside brackets or
// with a further sentence behind it, so a new text must read well in each of these places. Which
// members of the result have to be filled depends on the failure: path, detail, tracks, or the
// cause.
QString reason(const Result& result) {
    switch (result.failure) {
    case Failure::None:
        // Success has no text. Callers that wrap the reason would print an empty middle, so they
        // should be called with a failure.
        return {};
    case Failure::SourceUnreadable:
        return QStringLiteral("无法读取所选的MP3文件,它可能已被移走或删除。");
    case Failure::SourceChanged:
        return QStringLiteral("复制时所选的MP3文件被改动或删除了。");
    case Failure::TargetFolderMissing:
        return QStringLiteral("游戏目录里没有music文件夹。");
    case Failure::TargetIsFolder:
        return QStringLiteral("要替换的音乐是一个文件夹,不是文件。");
    case Failure::TargetReadOnly:
        // Just the last part of the path is shown: for “music/a.mp3” the user reads “a.mp3”.
        return QStringLiteral("音乐文件“%1”是只读的,不能写入。")
            .arg(QFileInfo(result.path).fileName());
    case Failure::TargetInUse:
        // This speaks of replacing, so restoreReason() has its own sentence for the same failure.
        return QStringLiteral("游戏正在使用这首音乐，请先退出游戏再替换。");
    case Failure::PathTooLong:
        return QStringLiteral("文件的路径太长,超出了系统允许的长度。");
    case Failure::DiskFull:
        return QStringLiteral("磁盘空间不足。");
    case Failure::Cancelled:
        return QStringLiteral("复制被取消了。");
    case Failure::WriteFailed:
        return QStringLiteral("无法写入游戏的music文件夹。");
    case Failure::NotMp3:
        // The decoder leaves its words where it tried the other formats too.
        return result.detail.isEmpty()
                   ? QStringLiteral("所选的文件不是有效的MP3音乐。")
                   : QStringLiteral("所选的文件不是有效的MP3音乐，也不是能读的其他格式的音乐。");
    case Failure::SameFile:
        return QStringLiteral("所选的MP3就是要替换的这首音乐本身,不用替换。");
    case Failure::FramesUnusable:
        return QStringLiteral("无法调整所选MP3的音量：它的帧无法逐一解析。");
    case Failure::ConversionFailed:
        return QStringLiteral("无法把所选的音乐转换成MP3。");
    case Failure::GameFolderEmpty:
        return kEmptyGameFolder;
    case Failure::NotGameFolder:
        return kWrongGameFolder;
    case Failure::NoSound:
        return QStringLiteral("所选的音乐没有声音，或者不到一秒。");
    case Failure::RepeatTooLong:
        // The five minutes are part of the text and don't follow any constant.
        return QStringLiteral("要重复的循环或歌曲太长了，最长 5 分钟。");
    case Failure::NoLoopFound:
        return QStringLiteral("在所选的音乐里找不到能无缝循环的一段。");
    case Failure::SongDamaged:
        return QStringLiteral("所选的音乐中间有一段已损坏，无法把它转换成MP3。");
    case Failure::FolderUnlistable:
        return QStringLiteral("无法读取文件夹%1。").arg(native(result.path));
    case Failure::NoSuchTrack:
        // The name of the missing track travels in detail, not in path; noSuchTrack() escapes it.
        return noSuchTrack(result.detail);
    case Failure::TrackNameUnusable:
        return QStringLiteral("这首音乐的文件名里有路径分隔符或控制字符，无法记下它的原始音乐。"
                              "请先给它改个名字。");
    case Failure::TrackUnreadable:
        return QStringLiteral("无法读取要替换的音乐。");
    case Failure::RecordUnreadable:
        return QStringLiteral("无法读取原始音乐的记录（%1）。").arg(native(result.path));
    case Failure::RecordDamaged:
        return QStringLiteral("原始音乐的记录已损坏（%1）。").arg(native(result.path));
    case Failure::StoreUnwritable:
        return storeUnwritable(result);
    case Failure::StoreFull:
        return QStringLiteral("保存原始音乐的磁盘空间不足。");
    case Failure::NothingKept:
        return QStringLiteral("这首音乐没有保存的原始音乐。");
    case Failure::KeptFileDamaged:
        return QStringLiteral("保存的原始音乐已损坏或丢失（%1）,不能用它还原。")
            .arg(native(result.path));
    case Failure::RecordNotUpdated:
        // The cause is a result of its own and is worded by calling this function again. The order
        // tells the user first that the music was written, and only then what went wrong.
        return QStringLiteral("音乐已经写好了，但原始音乐的记录没能更新：") +
               reason(result.causeResult());
    case Failure::StoreLocked:
        return QStringLiteral("保存原始音乐的文件夹被锁住了（%1）。"
                              "如果没有别的Tessaroon正在运行，请删除这个锁文件后再试。")
            .arg(native(result.path));
    case Failure::TrackChanged:
        return QStringLiteral("这首音乐在替换以后被改动过了，可能是游戏更新了它，"
                              "也可能是别的程序写了它。");
    case Failure::Several:
        // Each track gets the text of its own failure, so a group can mix different reasons.
        return trackLines(result, reason);
    case Failure::PackUnreadable:
        return QStringLiteral("无法读取音乐包%1，它可能不是zip文件，或者已损坏。")
            .arg(native(result.path));
    case Failure::PackUnusable:
        return QStringLiteral("这个音乐包不能用：%1。").arg(packProblem(result));
    case Failure::PackSongDamaged:
        return QStringLiteral("音乐包里的这首音乐已损坏，和音乐包记下的不一样。");
    case Failure::PackUnwritable:
        return QStringLiteral("无法保存音乐包%1。").arg(native(result.path));
    case Failure::NothingToPack:
        // An empty list means that there was nothing to look at. Otherwise the list holds the
        // tracks that were left out, and each is shown with its reason.
        return result.tracks.empty()
                   ? QStringLiteral("这个游戏没有替换过的音乐，没有可以放进音乐包的。")
                   : QStringLiteral("没有可以放进音乐包的音乐：\n") + trackLines(result, reason);
    case Failure::NotInGame:
        return QStringLiteral("这个游戏没有这首音乐。");
    case Failure::MadeForAnother:
        return QStringLiteral("和音乐包制作时的版本不同。");
    case Failure::GameOwnMusic:
        return QStringLiteral("这是游戏自己的音乐，不放进音乐包。");
    case Failure::DesktopEntryUnwritable:
        return QStringLiteral("无法写入应用程序菜单的文件%1。").arg(native(result.path));
    case Failure::TemporaryUnwritable:
        return QStringLiteral("无法在临时文件夹%1里解开音乐包。").arg(native(result.path));
    case Failure::PoolFull:
        return QStringLiteral("这首音乐的随机曲库已经满了（最多 %1 首）。")
            .arg(TrackPool::kMostSongs);
    case Failure::NotInPool:
        return QStringLiteral("随机曲库里没有“%1”。").arg(escapedName(result.detail));
    case Failure::NoPool:
        return QStringLiteral("这首音乐没有随机曲库。");
    case Failure::CoverUnusable:
        // A result without a path leaves the place empty and the sentence still reads on. The size
        // limits are written into the text and have to be kept in step with the check by hand.
        return QStringLiteral(
                   "封面图片%1不能用：要是不超过 1 MB、最大 2048×2048 像素的 PNG 或 JPEG 图片。")
            .arg(result.path.isEmpty() ? QString() : native(result.path));
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // out a new failure that has no text yet. Such a failure would end here as an empty string.
    return {};
}

// Meant for a result that failed: success would come out as “failed” with no reason between the
// two fixed parts.
QString replaceFailure(const Result& result) {
    // Choosing the track itself as the song breaks nothing, so the leading “替换失败” is left out and
    // the user just reads that no replacement is needed and nothing was changed.
    if (result.failure == Failure::SameFile)
        return reason(result) + QStringLiteral("音乐没有改动。");
    // The track holds the song: no failure of the replacement, and nothing
    // unchanged, but no success either while the store does not know it.
    if (result.failure == Failure::RecordNotUpdated)
        return QStringLiteral("音乐已替换，但原始音乐的记录没能更新：") +
               reason(result.causeResult());
    return kReplaceFailed + reason(result) + kReplaceUnchanged;
}

// The restore wording without the leading “还原失败”, so that it can also stand after a track's name
// in a list; restoreFailure() adds the lead. It has its own sentences where those of reason()
// would speak of replacing, and otherwise borrows them and adds that the present music is
// unchanged.
QString restoreReason(const Result& result) {
    switch (result.failure) {
    case Failure::Several:
        // Passes itself on and not reason(), so that each track in the group also gets the restore
        // wording.
        return trackLines(result, restoreReason);
    case Failure::RecordNotUpdated:
        return QStringLiteral("原始音乐已还原,但记录没能更新：") + reason(result.causeResult());
    // Nothing was there to change, or the change is what the text says.
    case Failure::NothingKept:
    // The store's own failures say where they happened.
    case Failure::RecordUnreadable:
    case Failure::RecordDamaged:
    case Failure::StoreUnwritable:
    case Failure::StoreLocked:
        return reason(result);
    case Failure::TrackChanged:
        return reason(result) + kRestoreUnchanged;
    // reason() calls this the music to be replaced, which would be wrong in a restore, so the
    // sentence names the present music file instead.
    case Failure::TrackUnreadable:
        return QStringLiteral("无法读取现在的音乐文件。") + kRestoreUnchanged;
    case Failure::TargetInUse:
        return QStringLiteral("游戏正在使用这首音乐，请先退出游戏再还原。") + kRestoreUnchanged;
    // A new failure lands here and is reported with the music unchanged. One that can occur after
    // the track was written needs its own case, as RecordNotUpdated has.
    default:
        return reason(result) + kRestoreUnchanged;
    }
}

QString restoreFailure(const Result& result) {
    return kRestoreFailed + restoreReason(result);
}

QString restored(TrackOperations::Restored how) {
    switch (how) {
    case TrackOperations::Restored::Written:
        return kRestored;
    case TrackOperations::Restored::AlreadyTheGames:
        return kAlreadyTheGames;
    case TrackOperations::Restored::NothingKept:
        return kNothingToRestore;
    case TrackOperations::Restored::NotReplaced:
        return kNotReplaced;
    }
    // No enumerator named above gets this far; the return covers a value outside them, which is
    // reported as an ordinary restore.
    return kRestored;
}

// The parameter has the function's name and hides it inside the body. An unmarked track gives an
// empty string.
QString mark(TrackMark mark) {
    switch (mark) {
    case TrackMark::None:
        return {};
    case TrackMark::Replaced:
        return kReplacedMark;
    case TrackMark::Overwritten:
        return kOverwrittenMark;
    }
    return {};
}

// Neither part is escaped here. Callers in this document that take the name from a TrackResult
// pass it through escapedName() first.
QString trackLine(const QString& trackName, const QString& text) {
    return trackName + QStringLiteral("：") + text;
}

QString applyingPackSong(int song, int songs) {
    return QStringLiteral("正在应用音乐包：第 %1/%2 首。按“取消”会在这首音乐替换完以后停下。")
        .arg(song)
        .arg(songs);
}

QString noSuchTrack(const QString& name) {
    return QStringLiteral("游戏的music文件夹里没有这首音乐：%1").arg(escapedName(name));
}

QString nothingKeptFor(const QString& name) {
    return QStringLiteral("这首音乐没有保存的原始音乐,无需还原：%1").arg(name);
}

QString ambiguousTrack(const QString& given, const QStringList& names) {
    // Name and list are filled in with one call, so a percent sign followed by a digit in the
    // given name is not taken for a place to fill.
    return QStringLiteral("有几首音乐的名字和“%1”只是大小写不同：%2。请写出准确的名字。")
        .arg(given, names.join(QStringLiteral("、")));
}

QString loudness(const Loudness& loudness) {
    // Silence is tested first, so its lufs value is never printed as a number.
    if (loudness.silent())
        return QStringLiteral("静音");
    return QStringLiteral("%1 LUFS").arg(loudness.lufs, 0, 'f', 1);
}

// The parameter is called measured because one called loudness would hide the function that is
// called here.
QString loudnessTip(const Loudness& measured) {
    return QStringLiteral("响度 ") + loudness(measured);
}

QString loudnessAgainstTrack(double differenceDb) {
    // The limit fits the one decimal shown below: a smaller difference would round to “0.0 dB”. So
    // 0.04 reads as equally loud, while 0.06 is shown as 0.1 dB.
    if (std::abs(differenceDb) < 0.05)
        return QStringLiteral("和所选音乐一样响");
    // Louder or softer is said in words, so the number goes in without its sign: -2.34 becomes
    // “比所选音乐轻 2.3 dB”.
    return (differenceDb > 0 ? QStringLiteral("比所选音乐响 %1 dB")
                             : QStringLiteral("比所选音乐轻 %1 dB"))
        .arg(std::abs(differenceDb), 0, 'f', 1);
}

QString commandLineDescription() {
    // The exit codes are promised to the user here, so they must stay the same as the values the
    // program really returns.
    return QStringLiteral("替换游戏Orvendel的背景音乐，并保存原始音乐以便还原。\n"
                          "不带参数启动时打开窗口。\n"
                          "\n"
                          "退出码：0 成功；1 被拒绝或失败（原因写在标准错误上）；2 用法错误。");
}

QString overwrittenTracks(int count) {
    // The sentence quotes the label of a control in the window; if that label changes, the
    // quotation has to change with it.
    return QStringLiteral("有%1首替换过的音乐被游戏更新或别的程序覆盖了。"
                          "在“请选择要替换的音乐”上单击右键可以重新替换。")
        .arg(count);
}

QString storeSize(qint64 bytes) {
    // The size never shows less than 0.1 MB, so a store of 20,000 bytes doesn't read as “0.0 MB”.
    // The same floor applies to 0 bytes. 5,242,880 bytes read as 5.0 MB.
    return QStringLiteral("保存的原始音乐和替换共占用 %1 MB")
        .arg(std::max(0.1, double(bytes) / (1024.0 * 1024.0)), 0, 'f', 1);
}

QString confirmForget(const QString& trackName, int poolSongs) {
    QString text = QStringLiteral("要丢弃“%1”保存的原始音乐吗？丢弃以后就不能再还原这首音乐了，"
                                  "游戏里现在的文件不会改动。")
                       .arg(trackName);
    // The user must learn that the pool is lost too, but only when there is one. The sentence is
    // filled in before it is appended, so its %1 can't mix with the track name.
    if (poolSongs > 0)
        text += QStringLiteral("它的随机曲库（%1 首歌）也会一起丢弃。").arg(poolSongs);
    return text;
}

QString confirmOverwriteChanged(const QString& trackName) {
    return QStringLiteral(
               "“%1”在替换以后被改动过了，可能是游戏更新了它，也可能是别的程序写了它。\n\n"
               "要用保存的原始音乐覆盖现在的版本吗？现在的版本也会保存下来，"
               "不再需要时可以右键丢弃。")
        .arg(trackName);
}

QString replacementNotKept(const Result& why) {
    // Starts with “但” because it follows the news that the replacement itself worked. What is lost
    // is just the copy that could be put back after a game update.
    return QStringLiteral("但没能保存这次换上的音乐（%1）：游戏更新覆盖它以后，"
                          "需要重新选择这首MP3来替换。")
        .arg(reason(why));
}

// Makes a name fit for one line of output. A line feed becomes the two characters \n, a tab \t,
// and any other character below 0x20, as well as 0x7f, a two-digit hex escape: 0x1b reads \x1b.
// Backslashes are not doubled, so the result is for display and can't be turned back into the
// name. Escaping a text twice does no harm, as the first pass leaves nothing for the second to
// change.
QString escapedName(const QString& name) {
    QString shown;
    // Goes through the UTF-16 units. The two halves of a surrogate pair are both far above 0x20,
    // so they are copied in order and the character stays whole.
    for (const QChar c : name) {
        if (c == u'\n')
            shown += QStringLiteral("\\n");
        else if (c == u'\t')
            shown += QStringLiteral("\\t");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

QString replacingLabel(const QString& name) {
    return QStringLiteral("正在替换 %1").arg(name);
}

QString restoringLabel(const QString& name) {
    return QStringLiteral("正在还原 %1").arg(name);
}

namespace {
QString channelsText(int channels) {
    return channels == 1   ? QStringLiteral("单声道")
           : channels == 2 ? QStringLiteral("立体声")
                           : QStringLiteral("%1 声道").arg(channels);
}
} // namespace

QString targetText(const Mp3Target& target) {
    const QString channels = channelsText(target.channels);
    // A constant rate is shown only when it is above zero; zero stands for a variable bit rate.
    const QString rate = target.cbrKbps > 0 ? QStringLiteral("%1 kbit/s").arg(target.cbrKbps)
                                            : QStringLiteral("可变比特率");
    return QStringLiteral("%1 Hz，%2，%3").arg(target.sampleRate).arg(channels, rate);
}

QString oneAction(const QStringList& actions) {
    // Joins the last action with “和” and the ones before it with “、”: three actions a, b, c read
    // “a、b 和 c”. A single action is shown as it is. The size test also keeps constLast() from
    // being called on an empty list.
    const QString all = actions.size() > 1 ? actions.mid(0, actions.size() - 1).join(u'、') +
                                                 QStringLiteral(" 和 ") + actions.constLast()
                                           : actions.join(QString());
    return QStringLiteral("请在 %1 中选一个，且只选一个。").arg(all);
}

QString moduleMissing(LoadableModule module, const QString& why) {
    // Any module other than Songs gets the text about playback, so a further module needs its own
    // branch here.
    return (module == LoadableModule::Songs
                ? QStringLiteral("无法载入读取其他格式音乐的模块，只能使用MP3：")
                : QStringLiteral("无法载入播放模块，试听不可用：")) +
           why;
}

QString songDescription(const SongFacts& song) {
    // Rounds to the nearest second before minutes and seconds are split, so “0:60” can't appear:
    // 59,499 ms give 0:59, and 59,500 ms give 1:00. Hours are not split off, so 3,725,000 ms read
    // 62:05.
    const qint64 seconds = (song.durationMs + 500) / 1000;
    QStringList lines{
        QStringLiteral("时长：%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'))};
    // The length above is always shown; the other facts get a line only when they are known.
    if (!song.format.isEmpty())
        lines << QStringLiteral("格式：%1").arg(song.format);
    if (song.bitrateKbps > 0)
        lines << QStringLiteral("比特率：%1 kbps").arg(song.bitrateKbps);
    if (!song.title.isEmpty())
        lines << QStringLiteral("标题：%1").arg(song.title);
    if (!song.artist.isEmpty())
        lines << QStringLiteral("艺术家：%1").arg(song.artist);
    return lines.join(u'\n');
}

QString willConvert(const Mp3Target& target) {
    return QStringLiteral("将转换为MP3：") + targetText(target);
}

// Names just the properties that differ. At least one must, or both sides of the sentence stay
// empty, so callers should compare first. There is no full stop at the end, because
// convertQuestion() and mismatchWarning() go on from here in different ways.
QString formatMismatch(const SongFormat& song, const Mp3Target& target) {
    QStringList songSide;
    QStringList trackSide;
    // Both lists grow together, so the two sides name the same properties in the same order: 48000
    // Hz mono against 44100 Hz stereo gives “采样率 48000 Hz，单声道” and “44100 Hz，立体声”.
    if (song.sampleRate != target.sampleRate) {
        songSide << QStringLiteral("采样率 %1 Hz").arg(song.sampleRate);
        trackSide << QStringLiteral("%1 Hz").arg(target.sampleRate);
    }
    if (song.channels != target.channels) {
        songSide << channelsText(song.channels);
        trackSide << channelsText(target.channels);
    }
    return QStringLiteral("%1，游戏的这首音乐是 %2：有的游戏会放快或放慢")
        .arg(songSide.join(u'，'), trackSide.join(u'，'));
}

QString convertQuestion(const SongFormat& song, const Mp3Target& target) {
    return formatMismatch(song, target) + QStringLiteral("。\n要先转换成游戏的格式（") +
           targetText(target) + QStringLiteral("）再替换吗？");
}

QString mismatchWarning(const SongFormat& song, const Mp3Target& target) {
    return QStringLiteral("注意：") + formatMismatch(song, target) +
           QStringLiteral("。加上 --convert 会先转换成游戏的格式（") + targetText(target) +
           QStringLiteral("）。");
}

QString badEditValue(const QString& option, const QString& value) {
    // The option is passed without its dashes; the text adds them.
    return QStringLiteral("--%1 的值不对：%2").arg(option, value);
}

QString songEditNotKept(const Result& why) {
    return QStringLiteral("剪辑没能保存到数据文件夹，只在这次打开的窗口里有效。\n") + reason(why);
}

QString badEditTime(const QString& what, const QString& value) {
    return QStringLiteral("%1写得不对：%2").arg(what, value);
}

QString foundLoopText(double start, double end, double score) {
    return QStringLiteral("找到的循环：%1–%2（得分 %3）")
        .arg(SongTimeText(start), SongTimeText(end), QString::number(score, 'f', 2));
}

QString keptSongEditText(const SongEdit& edit) {
    return QStringLiteral("按为这首歌保存的剪辑写入：%1（加 --no-edit 就按原样写入）")
        .arg(songEditText(edit));
}

// Lists the parts of an edit that are set, joined by commas. With nothing set the text is empty,
// which is why several callers ask isNone() before they add it to a line.
QString songEditText(const SongEdit& edit) {
    QStringList parts;
    // One end of the cut is enough to show it: a start without an end reads up to “结尾”, and an end
    // without a start begins at zero.
    if (edit.trimStart > 0 || edit.trimEnd)
        parts << QStringLiteral("剪辑 %1–%2")
                     .arg(SongTimeText(edit.trimStart),
                          edit.trimEnd ? SongTimeText(*edit.trimEnd) : QStringLiteral("结尾"));
    // Up to four significant digits and no trailing zeros: 2.0 reads “2” and 0.25 reads “0.25”.
    const auto seconds = [](double value) { return QString::number(value, 'g', 4); };
    if (edit.fadeIn > 0)
        parts << QStringLiteral("淡入 %1 秒").arg(seconds(edit.fadeIn));
    if (edit.fadeOut > 0)
        parts << QStringLiteral("淡出 %1 秒").arg(seconds(edit.fadeOut));
    if (edit.loop)
        parts << QStringLiteral("循环 %1–%2")
                     .arg(SongTimeText(edit.loop->first), SongTimeText(edit.loop->second));
    // fillTo holds a length of the user's own. When it isn't above zero, the song is filled to the
    // length of the original track. The cut below reads the same member, so the two can't name
    // different lengths.
    if (edit.fill)
        parts << (edit.fillTo > 0 ? QStringLiteral("填满到 %1").arg(SongTimeText(edit.fillTo, 0))
                                  : QStringLiteral("填满原曲长度"));
    if (edit.cutToTrack)
        parts << (edit.fillTo > 0 ? QStringLiteral("截到 %1").arg(SongTimeText(edit.fillTo, 0))
                                  : kCutButton);
    return parts.join(QStringLiteral("，"));
}

// Collects what the user should know about a replacement that worked. A plain one, with no
// conversion, edit, limited gain or trouble in the store, gives an empty list.
QStringList replaceDetails(const ReplaceReport& report) {
    QStringList lines;
    if (report.converted)
        lines << QStringLiteral("已转换为MP3：") + targetText(report.target);
    if (!report.edit.isNone())
        lines << songEditText(report.edit);
    // The gain shown is the one that was reached, not the one that was wanted.
    if (report.gainLimited())
        lines << QStringLiteral("只提高了 %1 dB，再高会削波").arg(report.gainDb, 0, 'f', 1);
    if (!report.replacementKept.ok())
        lines << replacementNotKept(report.replacementKept);
    return lines;
}

QString packSaved(const QString& path, const PackSaved& saved) {
    QString text =
        saved.poolSongs > 0
            ? QStringLiteral("音乐包已保存：%1（%2 首音乐，随机曲库里的 %3 首歌）。")
                  .arg(native(path))
                  .arg(saved.songs)
                  .arg(saved.poolSongs)
            : QStringLiteral("音乐包已保存：%1（%2 首音乐）。").arg(native(path)).arg(saved.songs);
    if (!saved.left.empty()) {
        // The songs left out are wrapped in a group result, because trackLines() takes a Result.
        // It reads just the tracks from it.
        Result left(Failure::Several);
        left.tracks = saved.left;
        text += QStringLiteral("\n没有放进音乐包的：\n") + trackLines(left, reason);
    }
    return text;
}

namespace {
// At most `most` names, then how many more.
QString someNames(const QStringList& names, int most) {
    QStringList shown;
    // first() must not be asked for more names than there are, so the count is limited to the
    // size. With 12 names and a limit of 10, ten are listed and the text ends with “还有 2 首”.
    for (const QString& name : names.first(std::min<qsizetype>(names.size(), most)))
        shown << escapedName(name);
    QString text = shown.join(QStringLiteral("、"));
    if (names.size() > most)
        text += QStringLiteral("……（还有 %1 首）").arg(names.size() - most);
    return text;
}

QString packSkipReason(const Result& result) {
    switch (result.failure) {
    case Failure::Cancelled:
        // The general text for a cancelled run speaks of copying; here the user stopped a whole
        // pack, so the line says what that means for this track.
        return QStringLiteral("停下了，这首音乐没有改动。");
    // These reasons stand alone. For a track the game doesn't have, there is no original music
    // that could be called unchanged.
    case Failure::NotInGame:
    case Failure::MadeForAnother:
    case Failure::PackSongDamaged:
        return reason(result);
    default:
        return reason(result) + kReplaceUnchanged;
    }
}
} // namespace

namespace {
QString megabytes(qint64 bytes) {
    return QStringLiteral("%1 MB").arg(std::max(0.1, double(bytes) / (1024.0 * 1024.0)), 0, 'f', 1);
}

// One song of a pack in words: its track, where it is, and what it says of itself.
QString packSongLine(const PackSong& song) {
    QStringList about;
    if (!song.title.isEmpty() || !song.artist.isEmpty())
        about << QStringList{escapedName(song.title), escapedName(song.artist)}.join(
            QStringLiteral(" – "));
    if (!song.source.isEmpty())
        about << QStringLiteral("来源 %1").arg(escapedName(song.source));
    if (!song.licence.isEmpty())
        about << QStringLiteral("许可 %1").arg(escapedName(song.licence));
    if (!song.edit.isNone())
        about << songEditText(song.edit);
    // Without a digest the pack doesn't say which original it was made for, and the line says so.
    // With a digest, the length and the loudness are added as far as they are known; if neither
    // is, nothing is added.
    if (song.originalSha256.isEmpty()) {
        about << QStringLiteral("没有记下为游戏的哪一版做的");
    } else if (song.originalLengthMs > 0 || song.originalLufs) {
        QStringList original;
        if (song.originalLengthMs > 0)
            original << SongTimeText(double(song.originalLengthMs) / 1000, 0);
        // Tests whether a value is present, not how large it is, so a loudness of 0.0 would still
        // be shown.
        if (song.originalLufs)
            original << QStringLiteral("%1 LUFS").arg(*song.originalLufs, 0, 'f', 1);
        about << QStringLiteral("原曲 %1").arg(original.join(QStringLiteral("，")));
    }
    // Track and file names come from the pack, and one arg() call fills all three places at once,
    // so a “%3” inside a name is left as it is.
    QString line = QStringLiteral("%1 ← %2（%3）")
                       .arg(escapedName(song.track), escapedName(song.file), megabytes(song.size));
    if (!about.isEmpty())
        line += QStringLiteral("：") + about.join(QStringLiteral("；"));
    return line;
}
} // namespace

QStringList packInfo(const PackManifest& manifest) {
    QStringList lines;
    // Hides the function of the same name inside packInfo(). packSongLine() uses that function, so
    // both have to format alike for the total and the sizes of the songs to match.
    const auto megabytes = [](qint64 bytes) {
        return QStringLiteral("%1 MB").arg(std::max(0.1, double(bytes) / (1024.0 * 1024.0)), 0, 'f',
                                           1);
    };
    lines << QStringLiteral("音乐包：%1").arg(escapedName(manifest.title));
    for (const auto& [label, value] : {std::pair{QStringLiteral("作者"), manifest.author},
                                       std::pair{QStringLiteral("版本"), manifest.version}})
        if (!value.isEmpty())
            lines << QStringLiteral("%1：%2").arg(label, escapedName(value));
    // The description may have several lines. It is split before escaping, because escapedName()
    // would turn the line breaks into visible \n. Blank lines are dropped, and an empty
    // description adds no line.
    for (const QString& line : manifest.description.split(u'\n', Qt::SkipEmptyParts))
        lines << QStringLiteral("说明：%1").arg(escapedName(line));
    // The total covers the replacement songs and the songs for the pools, while the count in front
    // of it names the replacements alone.
    qint64 bytes = 0;
    for (const PackSong& song : manifest.songs)
        bytes += song.size;
    for (const PackSong& song : manifest.pools)
        bytes += song.size;
    lines << QStringLiteral("%1 首音乐，共 %2").arg(manifest.songs.size()).arg(megabytes(bytes));
    for (const PackSong& song : manifest.songs)
        lines << packSongLine(song);
    for (const PackSong& song : manifest.pools) {
        QString line =
            QStringLiteral("%1 的随机曲库 ← %2（%3）")
                .arg(escapedName(song.track), escapedName(song.file), megabytes(song.size));
        if (!song.edit.isNone())
            line += QStringLiteral("：") + songEditText(song.edit);
        lines << line;
    }
    return lines;
}

QString coverLine(const QString& file, const PictureSize& size) {
    return QStringLiteral("封面：%1（%2，%3×%4）")
        .arg(escapedName(file), size.format)
        .arg(size.width)
        .arg(size.height);
}

QStringList packCheckLines(int songs, const std::vector<TrackResult>& damaged) {
    // No damaged songs means one line for success; otherwise a line with the counts comes first,
    // then one line for each damaged song.
    if (damaged.empty())
        return {QStringLiteral("检查完毕：%1 首音乐都完好。").arg(songs)};
    QStringList lines{
        QStringLiteral("检查完毕：%1 首音乐里有 %2 首已损坏：").arg(songs).arg(damaged.size())};
    for (const TrackResult& track : damaged)
        lines << trackLine(escapedName(track.track), reason(track.result));
    return lines;
}

QString packQuestion(const PackPlan& plan) {
    QStringList lines;
    // A pack without a title is called by its file name, so that the question still says which
    // pack is meant.
    const QString title =
        plan.manifest.title.isEmpty() ? QFileInfo(plan.path).fileName() : plan.manifest.title;
    lines << QStringLiteral("将用音乐包“%1”替换这个游戏的 %2 首音乐。")
                 .arg(escapedName(title))
                 .arg(plan.steps.size());
    QStringList about;
    if (!plan.manifest.author.isEmpty())
        about << QStringLiteral("作者：%1").arg(escapedName(plan.manifest.author));
    if (!plan.manifest.version.isEmpty())
        about << QStringLiteral("版本：%1").arg(escapedName(plan.manifest.version));
    if (!about.isEmpty())
        lines << about.join(QStringLiteral("，"));
    if (!plan.pools.isEmpty())
        lines << QStringLiteral("还会把 %1 首歌加入 %2 首音乐的随机曲库。")
                     .arg(plan.poolSongs())
                     .arg(plan.pools.size());
    // The list is worked out once and used for both the test and the text. At most ten names are
    // written out, so the question stays readable for a large pack.
    if (const QStringList different = plan.madeForAnother(); !different.isEmpty())
        lines << QStringLiteral("有 %1 首音乐和音乐包制作时的版本不同：%2")
                     .arg(different.size())
                     .arg(someNames(different, 10));
    if (!plan.notInGame.isEmpty())
        lines << QStringLiteral("音乐包里有 %1 首音乐这个游戏没有：%2")
                     .arg(plan.notInGame.size())
                     .arg(someNames(plan.notInGame, 10));
    if (plan.coverRefused)
        lines << kCoverRefused;
    lines << kPackUndoLater;
    return lines.join(u'\n');
}

QString packSummary(const PackApplied& applied, int mostLines) {
    QStringList lines;
    // Shown even when the number is zero, so a run that replaced nothing still starts with a clear
    // statement.
    lines << QStringLiteral("已替换 %1 首音乐。").arg(applied.replaced.size());
    if (!applied.replaced.isEmpty())
        lines << QStringLiteral("替换了：%1").arg(someNames(applied.replaced, 10));
    if (!applied.pooled.isEmpty())
        lines << QStringLiteral("已为 %1 首音乐加入随机曲库：%2")
                     .arg(applied.pooled.size())
                     .arg(someNames(applied.pooled, 10));
    if (!applied.skipped.empty()) {
        lines << QStringLiteral("跳过了 %1 首：").arg(applied.skipped.size());
        int shown = 0;
        for (const TrackResult& track : applied.skipped) {
            // Compares the lines already written, then counts this one. With mostLines at 5 and 8
            // skipped tracks, five lines are written and the sixth track becomes “还有 3 首”. With
            // exactly 5, the loop ends first and no such line appears. A negative limit is never
            // met, so all tracks are listed.
            if (shown++ == mostLines) {
                // The size is unsigned, so it is made an int before the subtraction.
                lines << QStringLiteral("……（还有 %1 首）")
                             .arg(int(applied.skipped.size()) - mostLines);
                break;
            }
            lines << trackLine(escapedName(track.track), packSkipReason(track.result));
        }
    }
    // The hint about undoing appears only if some track was really replaced.
    if (!applied.replaced.isEmpty())
        lines << kPackUndo;
    return lines.join(u'\n');
}

QString poolAdded(const QString& track, int added, int songs) {
    return QStringLiteral("已把 %1 首歌加入 %2 的随机曲库（共 %3 首）。")
        .arg(added)
        .arg(escapedName(track))
        .arg(songs);
}

QString poolHeldAlready(int count) {
    return QStringLiteral("其中 %1 首和曲库里已有的歌是同样的音乐，改用这次的设置。").arg(count);
}

QString poolRemoved(const QString& track, const QString& song, int songs) {
    return QStringLiteral("已从 %1 的随机曲库移除 %2（还剩 %3 首）。")
        .arg(escapedName(track), escapedName(song))
        .arg(songs);
}

QString farFromTrack(const QString& song, double songSeconds, double trackSeconds) {
    return QStringLiteral("注意：%1 写入后长 %2，游戏原来的音乐长 %3，差得很多："
                          "太短会很快重复，太长可能放不完。")
        .arg(escapedName(song), SongTimeText(songSeconds, 0), SongTimeText(trackSeconds, 0));
}

QString notInPool(const QString& given) {
    // Builds a result just to reuse the sentence reason() has for it, which also escapes what the
    // user typed, then adds how to find the right name or number.
    return reason(Result(Failure::NotInPool, given, {})) +
           QStringLiteral("用 --list 看曲库里的歌和它们的编号。");
}

QString poolSongSettings(const PoolSong& song) {
    QStringList settings;
    if (!song.edit.isNone())
        settings << songEditText(song.edit);
    if (song.matchLoudness)
        settings << QStringLiteral("音量和原来一样");
    if (song.fitFormat)
        settings << QStringLiteral("转换成游戏的格式");
    // A song with no edit and no settings says so in words, so its column in poolSongLine() is not
    // left empty.
    return settings.isEmpty() ? QStringLiteral("按原样") : settings.join(QStringLiteral("，"));
}

QString poolSongLine(int number, const PoolSong& song, const std::optional<double>& seconds) {
    // Four columns divided by tabs: number, name, length, settings. escapedName() turns a tab or a
    // line break in the name into visible characters, so a name can't add a column or a row. An
    // unknown length is shown as “?”.
    return QStringLiteral("%1\t%2\t%3\t%4")
        .arg(number)
        .arg(escapedName(song.name), seconds ? SongTimeText(*seconds, 0) : QStringLiteral("?"),
             poolSongSettings(song));
}

QString poolDialogHeading(const QString& track, const QString& trackLength) {
    QString text = QStringLiteral("%1 的随机曲库：每次换歌时从这些歌里挑一首，不会和上次一样。")
                       .arg(escapedName(track));
    if (!trackLength.isEmpty())
        text += QStringLiteral("原曲长 %1。").arg(trackLength);
    return text;
}

QString poolTip(int songs) {
    return QStringLiteral("随机曲库：%1 首歌").arg(songs);
}

QString poolAddedSong(const QString& track, const QString& song) {
    // The sentence names the song first, so the arguments are in the opposite order to the
    // parameters.
    return QStringLiteral("已把 %1 加入 %2 的随机曲库。")
        .arg(escapedName(song), escapedName(track));
}

QString shuffleLaunchOption(const QString& program, const QString& gameFolder) {
#ifdef Q_OS_WIN
    const auto quoted = [](const QString& text) {
        return u'"' + QDir::toNativeSeparators(text) + u'"';
    };
    return quoted(program) + QStringLiteral(" --game ") + quoted(gameFolder) +
           QStringLiteral(" --shuffle");
#else
    // In single quotes the shell takes every character as it is, but the
    // single quote itself.
    const auto quoted = [](QString text) {
        // The text is taken by value because replace() changes it in place. A quote closes the
        // string, adds an escaped quote and opens the string again: it's becomes 'it'\''s'.
        return u'\'' + text.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
    };
    // The semicolon lets the game's own command run after the shuffle whether that succeeded or
    // not; with && a failed shuffle would keep the game from starting.
    return quoted(program) + QStringLiteral(" --game ") + quoted(gameFolder) +
           QStringLiteral(" --shuffle; %command%");
#endif
}

QString poolPickLine(const PoolPick& pick, const QString& songName) {
    // The time is shown in the user's time zone. A pick whose song has no name any more still gets
    // a line, marked as a removed song.
    return pick.at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u'\t' +
           (songName.isEmpty() ? QStringLiteral("（已移除的歌）") : escapedName(songName));
}

QString poolLine(const QString& track, int songs, const QString& lastSong) {
    // Columns are divided by tabs, and a pool with no last song gets “-”, so the third column is
    // always there.
    return QStringLiteral("%1\t%2 首\t%3")
        .arg(escapedName(track))
        .arg(songs)
        .arg(lastSong.isEmpty() ? QStringLiteral("-") : escapedName(lastSong));
}

QString shuffledLine(const QString& track, const QString& song) {
    return escapedName(track) + QStringLiteral("\t→ ") + escapedName(song);
}

QString shuffleFailures(const std::vector<TrackResult>& failed) {
    QStringList lines;
    lines << QStringLiteral("有 %1 首音乐没有换：").arg(failed.size());
    // A cancelled track gets its own words, because the text of reason() would speak of a
    // cancelled copy and not say that the music is unchanged.
    for (const TrackResult& track : failed)
        lines << trackLine(escapedName(track.track),
                           track.result.cancelled() ? QStringLiteral("停下了，这首音乐没有改动。")
                                                    : reason(track.result));
    return lines.join(u'\n');
}

QString desktopEntryInstalled(const QString& path) {
    return QStringLiteral("已把Tessaroon加入应用程序菜单：%1").arg(native(path));
}

} // namespace Texts
