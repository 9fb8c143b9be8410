// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Failure.h"
#include "platform/ModuleNotice.h"
#include "session/GameSession.h"
#include "session/MusicPacks.h"

#include <QString>

struct Loudness;

// Every text the user reads, in the window and on the command line, so the
// same refusal reads the same in both.
namespace Texts {

// Message box titles.
inline const QString kNoticeTitle = QStringLiteral("提示");
inline const QString kErrorTitle = QStringLiteral("出错了");
inline const QString kRefusalTitle = QStringLiteral("出错了兄弟");

// Choosing the game folder.
inline const QString kGameFolderDialogTitle = QStringLiteral("请选择Orvendel所在的目录");
inline const QString kEmptyGameFolder = QStringLiteral("游戏目录不正确或者为空！");
inline const QString kWrongGameFolder = QStringLiteral("游戏目录错误！");
QString unlistableNames(int count);

// Gathering MP3 files.
inline const QString kMp3FolderDialogTitle = QStringLiteral("请选择存放MP3的文件夹");

// Replacing.
inline const QString kReplaced = QStringLiteral("替换成功");
inline const QString kNoRow = QStringLiteral("老兄,请选择上面的MP3文件呀,你不选怎么替换!");
inline const QString kNoGameFolder = QStringLiteral("老兄,请先点“打开”指定游戏目录,再来替换!");
inline const QString kNoTrack = QStringLiteral("老兄,请先选择要替换的音乐,再来替换!");

// Restoring.
inline const QString kRestored = QStringLiteral("已还原原始音乐");
inline const QString kRestoreTrackAction = QStringLiteral("还原原始音乐");
inline const QString kRestoreAllAction = QStringLiteral("还原全部原始音乐");
inline const QString kReplacedTrackTip = QStringLiteral("已替换，右键可还原");
inline const QString kReplacedMark = QStringLiteral("已替换");
inline const QString kOverwrittenMark = QStringLiteral("替换已被覆盖");
inline const QString kOverwrittenTrackTip =
    QStringLiteral("替换被游戏更新或别的程序覆盖了，右键可重新替换");
inline const QString kReapplyAction = QStringLiteral("重新替换被覆盖的音乐");
inline const QString kNothingToReapply = QStringLiteral("没有被游戏更新覆盖的替换。");
QString overwrittenTracks(int count);
QString storeSize(qint64 bytes);
inline const QString kAlreadyTheGames = QStringLiteral("这首音乐已经是游戏自己的版本，无需还原。");
inline const QString kNotReplaced = QStringLiteral("这首音乐现在没有被替换，无需还原。");
inline const QString kNothingToRestore = QStringLiteral("这个游戏没有需要还原的音乐。");
inline const QString kAdoptedMovedGame = QStringLiteral("找到了这个游戏移动之前保存的原始音乐。");

// Why something failed, in plain words, without what it means for the track.
QString reason(const Result& result);

// The whole message for a failed replacement: what failed and that the track
// is as it was. A source that is the track itself is a refusal of its own.
QString replaceFailure(const Result& result);

// Why a restore failed, with what it means for the track; and the whole
// message for it.
QString restoreReason(const Result& result);
QString restoreFailure(const Result& result);
// What a restore that did not fail did.
QString restored(TrackOperations::Restored how);
// What a listed track is marked with: nothing, "已替换" or "替换已被覆盖".
QString mark(TrackMark mark);

// One line of a restore that failed for several tracks.
QString trackLine(const QString& trackName, const QString& text);

// The command line's own.
QString noSuchTrack(const QString& name);
QString nothingKeptFor(const QString& name);
QString replacingLabel(const QString& name);
QString ambiguousTrack(const QString& given, const QStringList& names);
// "-14.2 LUFS", or "静音" for silence; and as a tip, "响度 -14.2 LUFS".
QString loudness(const Loudness& loudness);
QString loudnessTip(const Loudness& loudness);
// "比所选音乐响 6.1 dB" or "比所选音乐轻 3.0 dB" ("和所选音乐一样响" within 0.05 dB).
QString loudnessAgainstTrack(double differenceDb);
inline const QString kMatchLoudnessAction = QStringLiteral("替换时匹配原曲音量");
QString commandLineDescription();
inline const QString kForgotten = QStringLiteral("已丢弃保存的原始音乐。");
inline const QString kForgetAction = QStringLiteral("丢弃保存的原始音乐");
QString confirmForget(const QString& trackName, int poolSongs = 0);
QString restoringLabel(const QString& name);
// The question before a restore writes over bytes nobody kept.
QString confirmOverwriteChanged(const QString& trackName);
// Said after "替换成功" when the replacement's own bytes could not be kept.
QString replacementNotKept(const Result& why);
// A track name as one line: control characters written as \n, \t, \xNN.
QString escapedName(const QString& name);
inline const QString kOverwriteOption =
    QStringLiteral("音乐在替换以后被改动过时，也用保存的原始音乐覆盖它，现在的版本会先保存下来"
                   "（与 --restore 或 --restore-all 一起用）。");
inline const QString kOverwriteHint =
    QStringLiteral("要用保存的原始音乐覆盖被改动过的音乐（现在的版本会先保存下来），"
                   "请加上 --overwrite 再还原。");
inline const QString kOverwriteWithoutRestore =
    QStringLiteral("--overwrite 要和 --restore 或 --restore-all 一起用。");
inline const QString kRestoringAllLabel = QStringLiteral("正在还原");

// The command line's help and usage errors.
inline const QString kUsageHint = QStringLiteral("用 --help 查看用法。");
// Before the system's or a library's own words, on a line of their own after
// the command line's sentence: for a bug report, in whatever language they are.
inline const QString kDetailLabel = QStringLiteral("详细：");
inline const QString kHelpOption = QStringLiteral("显示这些说明。");
inline const QString kVersionOption = QStringLiteral("显示版本。");
inline const QString kGameOption = QStringLiteral("游戏目录（含soul.exe的文件夹）。");
inline const QString kListOption = QStringLiteral("列出游戏的音乐，已替换的后面标“已替换”。");
inline const QString kReplaceOption = QStringLiteral("要替换的音乐的文件名。");
inline const QString kWithOption =
    QStringLiteral("换上的音乐文件（与 --replace 或 --add 一起用）。");
inline const QString kRestoreOption = QStringLiteral("还原这首音乐的原始音乐。");
inline const QString kRestoreAllOption = QStringLiteral("还原这个游戏全部的原始音乐。");
inline const QString kForgetOption = QStringLiteral("丢弃这首音乐保存的原始音乐，不还原。");
inline const QString kExtraArguments = QStringLiteral("多余的参数：%1");
inline const QString kOptionTwice = QStringLiteral("选项 --%1 只能用一次。");
inline const QString kReplaceWithoutWith = QStringLiteral("--replace 和 --with 要一起用。");
inline const QString kNoGameOption = QStringLiteral("请用 --game 指定游戏目录。");
inline const QString kReapplyOption =
    QStringLiteral("把被游戏更新覆盖的替换重新写回去（不需要原来的MP3文件）。");
// That one of `actions` ("--list", ...) is to be chosen, and only one.
QString oneAction(const QStringList& actions);
inline const QString kLoudnessOption =
    QStringLiteral("测量音乐文件的响度（EBU R128），每个文件一行：“响度<TAB>文件”。");
inline const QString kMatchLoudnessOption =
    QStringLiteral("把换上的音乐的音量调整到和原来的音乐一样响（与 --replace 或 --add 一起用）；"
                   "不需要转换的MP3只改增益，音质无损。");
inline const QString kMatchWithoutReplace =
    QStringLiteral("--match-loudness 要和 --replace 或 --add 一起用。");
inline const QString kLoudnessFiles =
    QStringLiteral("用 --loudness 时要测量的音乐文件，用 --probe 时要查看的音乐文件，"
                   "用 --find-loop 时要找循环的音乐文件。");
inline const QString kFindLoopOption =
    QStringLiteral("找出音乐文件里能无缝循环的一段，每个文件一行："
                   "“循环开始<TAB>循环结束<TAB>得分<TAB>文件”（秒，得分 0 到 1）。");
inline const QString kFindLoopWithoutFiles =
    QStringLiteral("请在 --find-loop 后面写出要找循环的音乐文件。");
// What --loop auto found in the song: "找到的循环：1:02.5–2:48.1（得分 0.93）".
QString foundLoopText(double start, double end, double score);
inline const QString kLoudnessWithoutFiles =
    QStringLiteral("请在 --loudness 后面写出要测量的音乐文件。");
inline const QString kProbeOption = QStringLiteral(
    "查看音乐文件（MP3、FLAC、OGG、Opus、WAV、AIFF、M4A）的格式和响度，每个文件一行："
    "“采样率<TAB>声道<TAB>比特率<TAB>响度<TAB>文件”。");
inline const QString kProbeWithoutFiles = QStringLiteral("请在 --probe 后面写出要查看的音乐文件。");
inline const QString kConvertOption =
    QStringLiteral("采样率或声道数和游戏的这首音乐不同的MP3，先转换成游戏的格式再替换"
                   "（与 --replace 或 --add 一起用；别的格式的音乐总是会转换）。");
inline const QString kConvertWithoutReplace =
    QStringLiteral("--convert 要和 --replace 或 --add 一起用。");
inline const QString kTrimOption = QStringLiteral(
    "只写入歌曲从 START 到 END 的一段（与 --replace 或 --add 一起用）；时间写成秒（83.5）"
    "或 分:秒（1:23.5），结束要比开始晚至少 1 秒。");
inline const QString kFadeInOption =
    QStringLiteral("歌曲开头淡入的秒数，最多 60 秒（与 --replace 或 --add 一起用）。");
inline const QString kFadeOutOption =
    QStringLiteral("歌曲结尾淡出的秒数，最多 60 秒（与 --replace 或 --add 一起用）。");
inline const QString kTrimWithoutReplace =
    QStringLiteral("--trim 要和 --replace 或 --add 一起用。");
inline const QString kFadeInWithoutReplace =
    QStringLiteral("--fade-in 要和 --replace 或 --add 一起用。");
inline const QString kFadeOutWithoutReplace =
    QStringLiteral("--fade-out 要和 --replace 或 --add 一起用。");
inline const QString kLoopOption = QStringLiteral(
    "只写入歌曲从 START 到 END 的循环（与 --replace 或 --add "
    "一起用）：结尾和开头前的一小段交叉淡化，"
    "游戏从结尾跳回开头时听不出接缝。时间的写法和 --trim 一样；写 auto 就自动找循环。");
inline const QString kCrossfadeOption =
    QStringLiteral("循环接缝交叉淡化的毫秒数，默认 50，最多 2000（与 --loop 一起用）。");
inline const QString kFillLengthOption =
    QStringLiteral("把循环（或剪辑后的歌曲）整段重复，直到和游戏原来的音乐一样长"
                   "（与 --replace 或 --add 一起用）。");
inline const QString kLoopWithoutReplace =
    QStringLiteral("--loop 要和 --replace 或 --add 一起用。");
inline const QString kCrossfadeWithoutLoop = QStringLiteral("--crossfade 要和 --loop 一起用。");
inline const QString kFillWithoutReplace =
    QStringLiteral("--fill-length 要和 --replace 或 --add 一起用。");
inline const QString kCutLengthOption = QStringLiteral(
    "比游戏原来的音乐长的歌，在原曲的长度处截断并淡出（淡出默认 3 秒，可用 --fade-out "
    "指定；与 --replace 或 --add 一起用）。");
inline const QString kCutWithoutReplace =
    QStringLiteral("--cut-to-length 要和 --replace 或 --add 一起用。");
inline const QString kCutWithFillOrLoop =
    QStringLiteral("--cut-to-length 不能和 --fill-length 或 --loop 一起用。");
inline const QString kNoEditOption = QStringLiteral(
    "不用窗口里为这首歌保存的剪辑与循环，按原样写入（与 --replace 或 --add 一起用）。");
inline const QString kNoEditWithoutReplace =
    QStringLiteral("--no-edit 要和 --replace 或 --add 一起用。");
// What --replace says when it writes the edit the window kept for the song.
QString keptSongEditText(const SongEdit& edit);
inline const QString kLoopWithTrim =
    QStringLiteral("--loop 不能和 --trim、--fade-in 或 --fade-out 一起用。");
inline const QString kFillWithFades =
    QStringLiteral("--fill-length 不能和 --fade-in 或 --fade-out 一起用。");
// The value of --`option` that is not one: "--trim 的值不对：3-2".
QString badEditValue(const QString& option, const QString& value);

// A song's row as the MP3 list describes it: "时长：3:05", then what is
// known of the rest, a line each. `format` ("FLAC") only for one not an MP3;
// empty parts are left out.
struct SongFacts {
    qint64 durationMs = 0;
    QString format;
    int bitrateKbps = 0;
    QString title;
    QString artist;
};
QString songDescription(const SongFacts& song);
// A module that cannot be loaded, and the loader's reason.
QString moduleMissing(LoadableModule module, const QString& why);

// The row of a file that holds no music the program can read.
inline const QString kNotASong = QStringLiteral("不是有效的MP3音乐");

// Fitting a song to the game's format.
// "44100 Hz，立体声，192 kbit/s": what a game's track asks for.
QString targetText(const Mp3Target& target);
// The tooltip of a listed song that is not an MP3.
QString willConvert(const Mp3Target& target);
// What is wrong with an MP3 written as it is over a track of another format:
// "采样率 48000 Hz，游戏的这首音乐是 44100 Hz：有的游戏会放快或放慢".
QString formatMismatch(const SongFormat& song, const Mp3Target& target);
// The question before such an MP3 is written, and its three answers.
QString convertQuestion(const SongFormat& song, const Mp3Target& target);
inline const QString kConvertTitle = QStringLiteral("格式不同");
inline const QString kConvertAnswer = QStringLiteral("转换后替换");
inline const QString kWriteAsIsAnswer = QStringLiteral("直接替换");
inline const QString kCancelAnswer = QStringLiteral("取消");
// On the command line, after the replacement of such an MP3.
QString mismatchWarning(const SongFormat& song, const Mp3Target& target);
// What a replacement did besides writing the track, one line each, after
// "替换成功": converted, the gain held back from clipping.
// What an edit does to a song, as a row's tip or a replacement's detail says
// it: "剪辑 0:12.3–3:45.0，淡出 3 秒，循环 1:02.5–2:48.1，填满到 4:30".
QString songEditText(const SongEdit& edit);
QStringList replaceDetails(const ReplaceReport& report);

// Music packs.
inline const QString kSavePackAction = QStringLiteral("保存为音乐包…");

// The MP3 list's edit of a song: cut, fades, loop, fill.
inline const QString kEditSongAction = QStringLiteral("剪辑与循环…");
inline const QString kEditSongTitle = QStringLiteral("剪辑与循环");
inline const QString kSongLane = QStringLiteral("歌曲");
inline const QString kTrackLane = QStringLiteral("游戏原曲");
inline const QString kTrimBox = QStringLiteral("剪辑");
inline const QString kStartLabel = QStringLiteral("开始");
inline const QString kEndLabel = QStringLiteral("结束");
inline const QString kFadeInLabel = QStringLiteral("淡入（秒）");
inline const QString kFadeOutLabel = QStringLiteral("淡出（秒）");
inline const QString kLoopBox = QStringLiteral("循环");
inline const QString kCrossfadeLabel = QStringLiteral("接缝交叉淡化（毫秒）");
inline const QString kFindLoopButton = QStringLiteral("自动找循环");
inline const QString kFindingLoop = QStringLiteral("正在找循环…");
inline const QString kAuditionButton = QStringLiteral("试听");
inline const QString kSeamAuditionButton = QStringLiteral("接缝试听");
inline const QString kFillButton = QStringLiteral("填满原曲长度");
inline const QString kCutButton = QStringLiteral("截到原曲长度");
inline const QString kNoEditButton = QStringLiteral("还原");
inline const QString kReadingWaveform = QStringLiteral("正在读取波形…");
inline const QString kNoTrackWaveform = QStringLiteral("没有选择游戏的音乐");
inline const QString kSeamNeedsLoop = QStringLiteral("接缝试听要先设定循环。");
// A time in the dialog that is not one, or out of place: "循环的结束写得不对：3:75".
QString badEditTime(const QString& what, const QString& value);
inline const QString kTrimTooShort = QStringLiteral("剪辑后的歌曲至少要有 1 秒。");
inline const QString kLoopTooShort = QStringLiteral("循环至少要有 1 秒。");
inline const QString kPastSongEnd = QStringLiteral("时间超出了歌曲的长度。");
// An edit that could not be kept in the data folder: it holds for this
// window only.
QString songEditNotKept(const Result& why);
inline const QString kApplyPackAction = QStringLiteral("应用音乐包…");
inline const QString kSavePackTitle = QStringLiteral("保存为音乐包");
inline const QString kApplyPackTitle = QStringLiteral("应用音乐包");
inline const QString kPackFilter = QStringLiteral("音乐包 (*.zip)");
inline const QString kPackUndo = QStringLiteral(
    "替换前保存了原始音乐：用“还原全部原始音乐”（命令行 --restore-all）可以全部还原。");
inline const QString kPackUndoLater =
    QStringLiteral("替换前会先保存原始音乐，以后用“还原全部原始音乐”可以全部还原。");
inline const QString kNoPackSongsForGame = QStringLiteral("这个音乐包里没有这个游戏的音乐。");
inline const QString kApplyingPack =
    QStringLiteral("正在应用音乐包。按“取消”会在这首音乐替换完以后停下。");
// The same, with which song of how many is under way.
QString applyingPackSong(int song, int songs);
inline const QString kApplyingPackLabel = QStringLiteral("正在应用音乐包");
inline const QString kSavingPackLabel = QStringLiteral("正在保存音乐包");
inline const QString kSavePackOption = QStringLiteral(
    "把这个游戏所有替换过的音乐保存成一个音乐包（zip 文件），不需要原来的音乐文件。");
inline const QString kTitleOption = QStringLiteral("音乐包的名字（与 --save-pack 一起用）。");
inline const QString kApplyPackOption = QStringLiteral(
    "用音乐包替换这个游戏的音乐，一首接一首；原始音乐会先保存，可以用 --restore-all 还原。");
inline const QString kTitleWithoutSavePack = QStringLiteral("--title 要和 --save-pack 一起用。");
inline const QString kAuthorOption = QStringLiteral("音乐包的作者（与 --save-pack 一起用）。");
inline const QString kAuthorWithoutSavePack = QStringLiteral("--author 要和 --save-pack 一起用。");
inline const QString kPackVersionOption =
    QStringLiteral("音乐包自己的版本，例如 1.2（与 --save-pack 一起用）。");
inline const QString kPackVersionWithoutSavePack =
    QStringLiteral("--pack-version 要和 --save-pack 一起用。");
inline const QString kEvenIfDifferentOption =
    QStringLiteral("游戏的音乐和音乐包制作时的版本不同时也替换（与 --apply-pack 一起用；"
                   "不加时跳过这些音乐，并说明原因）。");
inline const QString kEvenIfDifferentWithoutApplyPack =
    QStringLiteral("--even-if-different 要和 --apply-pack 一起用。");
inline const QString kPackInfoOption = QStringLiteral(
    "显示音乐包里写的内容（名字、作者、版本、每首歌和它的出处），并逐一检查里面的歌是否完好，"
    "不替换任何东西；有损坏的返回 1。");
inline const QString kCheckingPackLabel = QStringLiteral("正在检查音乐包");
// The manifest of a pack in lines a person reads: its heading, then a line
// per song: "battle.mp3 ← songs/battle.mp3（3.1 MB）：标题 – 艺术家；来源 …".
QStringList packInfo(const PackManifest& manifest);
// What checking the pack's songs (its pools' too) found: all whole, or
// which are damaged.
QStringList packCheckLines(int songs, const std::vector<TrackResult>& damaged);
inline const QString kCoverOption = QStringLiteral(
    "音乐包的封面图片：不超过 1 MB、最大 2048×2048 像素的 PNG 或 JPEG（与 --save-pack 一起用）。");
inline const QString kCoverWithoutSavePack = QStringLiteral("--cover 要和 --save-pack 一起用。");
// "封面：cover.png（PNG，512×512）".
QString coverLine(const QString& file, const PictureSize& size);
inline const QString kCoverRefused = QStringLiteral(
    "音乐包的封面图片不能用（要是不超过 1 MB、最大 2048×2048 像素的 PNG 或 JPEG），不显示。");
inline const QString kPackHeadingQuestion =
    QStringLiteral("音乐包里会写上它的名字、作者和版本，应用的人会看到。作者和版本可以不填。");
inline const QString kPackTitleLabel = QStringLiteral("名字：");
inline const QString kPackAuthorLabel = QStringLiteral("作者：");
inline const QString kPackVersionLabel = QStringLiteral("版本：");
inline const QString kApplyPackAnswer = QStringLiteral("应用");
inline const QString kApplyDifferentToo = QStringLiteral("全部应用");
inline const QString kSkipDifferent = QStringLiteral("跳过这些音乐");
// "音乐包已保存：FILE（3 首音乐）。", and the replaced tracks left out, with why.
QString packSaved(const QString& path, const PackSaved& saved);
// The question before a pack is applied: how many tracks, which it has that
// the game does not, and how to undo it.
QString packQuestion(const PackPlan& plan);
// What applying a pack did: replaced N, skipped M (at most `mostLines` named,
// each with why), and how to undo it.
QString packSummary(const PackApplied& applied, int mostLines);

// A track's pool of songs, and the shuffle.
inline const QString kPoolOption =
    QStringLiteral("这首音乐的随机曲库：和 --add FILE...（加入歌曲）、--remove FILE|N（移除一首）"
                   "或 --list（列出曲库的歌和最近换上的，不写时就是这个）一起用。");
inline const QString kAddOption = QStringLiteral(
    "把写在后面的音乐文件加入随机曲库（与 --pool 一起用）；剪辑、循环、音量和转换的选项"
    "和 --replace 一样，每首歌各自记下。");
inline const QString kRemoveOption = QStringLiteral(
    "从随机曲库移除一首歌：写它的文件、名字，或 --list 列出的编号（与 --pool 一起用）。");
inline const QString kAddWithoutPool = QStringLiteral("--add 要和 --pool 一起用。");
inline const QString kRemoveWithoutPool = QStringLiteral("--remove 要和 --pool 一起用。");
inline const QString kAddWithoutFiles =
    QStringLiteral("请在 --add 后面写出要加入随机曲库的音乐文件。");
inline const QString kPoolOneWay = QStringLiteral("--add、--remove 和 --list 只能选一个。");
inline const QString kPoolsOption =
    QStringLiteral("列出有随机曲库的音乐，每首一行：“音乐<TAB>曲库的歌数<TAB>最近换上的歌”。");
inline const QString kShuffleOption = QStringLiteral(
    "有随机曲库的每首音乐都换上曲库里的另一首歌（不会和上次一样）。放进 Steam 的启动选项，"
    "每次启动游戏前换一首：tessaroon --game \"游戏目录\" --shuffle; %command%");
inline const QString kShufflingLabel = QStringLiteral("正在换歌");
inline const QString kAddingToPoolLabel = QStringLiteral("正在加入随机曲库");
inline const QString kNoPools =
    QStringLiteral("这个游戏还没有随机曲库。用 --pool 音乐 --add 歌曲... 建一个。");
inline const QString kRecentPicks = QStringLiteral("最近换上的（最新的在前）：");
// "已把 2 首歌加入 battle.mp3 的随机曲库（共 5 首）。"
QString poolAdded(const QString& track, int added, int songs);
// That `count` of the songs added were in the pool already (the same bytes),
// and take the settings given now.
QString poolHeldAlready(int count);
// "已从 battle.mp3 的随机曲库移除 x.mp3（还剩 4 首）。"
QString poolRemoved(const QString& track, const QString& song, int songs);
// The song that does not fit the track's length, and by how much.
QString farFromTrack(const QString& song, double songSeconds, double trackSeconds);
// That the song the user named is not one of the pool's.
QString notInPool(const QString& given);
// One song of a pool as the lists show it: "1<TAB>name<TAB>3:05<TAB>settings".
QString poolSongLine(int number, const PoolSong& song, const std::optional<double>& seconds);
// One pick of the log: "2027-01-03 19:20<TAB>name" (local time).
QString poolPickLine(const PoolPick& pick, const QString& songName);
// A track with a pool: "battle.mp3<TAB>5 首<TAB>name".
QString poolLine(const QString& track, int songs, const QString& lastSong);
// What a shuffle did to one track: "battle.mp3<TAB>→ name".
QString shuffledLine(const QString& track, const QString& song);
// The tracks a shuffle could not change, each with why.
QString shuffleFailures(const std::vector<TrackResult>& failed);

// The same, as the window's pool dialog words them.
inline const QString kTrackPoolAction = QStringLiteral("随机曲库…");
inline const QString kTrackPoolTitle = QStringLiteral("随机曲库");
// "battle.mp3 的随机曲库：每次换歌时从这些歌里挑一首（不会和上次一样）。原曲长 2:40。"
QString poolDialogHeading(const QString& track, const QString& trackLength);
inline const QString kPoolEmpty =
    QStringLiteral("曲库里还没有歌。在MP3列表里选中一首歌，点“加入选中的歌”；也可以从文件加入。");
inline const QString kPoolSongColumn = QStringLiteral("歌曲");
inline const QString kPoolLengthColumn = QStringLiteral("时长");
inline const QString kPoolLoudnessColumn = QStringLiteral("响度");
inline const QString kPoolSettingsColumn = QStringLiteral("设置");
inline const QString kFarFromTrackTip =
    QStringLiteral("和原曲的长度差得很多：太短会很快重复，太长可能放不完。");
// A track's tip in the drop-down when it has a pool: "随机曲库：5 首歌".
QString poolTip(int songs);
inline const QString kPoolLastPickedTip =
    QStringLiteral("现在游戏里放的是这首（最近一次换上的）。");
inline const QString kAddChosenSong = QStringLiteral("加入选中的歌");
inline const QString kAddSongFile = QStringLiteral("从文件加入…");
inline const QString kAddSongFileTitle = QStringLiteral("选择要加入随机曲库的音乐");
inline const QString kSongFilter =
    QStringLiteral("音乐 (*.mp3 *.flac *.ogg *.opus *.wav *.aif *.aiff *.m4a);;所有文件 (*)");
inline const QString kRemoveSong = QStringLiteral("移除");
inline const QString kShuffleNow = QStringLiteral("立即换一首");
inline const QString kLaunchOptionLabel = QStringLiteral(
    "每次启动游戏前换一首：把下面这行复制到游戏的启动选项（Steam：属性 → 启动选项）。");
inline const QString kCopyLaunchOption = QStringLiteral("复制");
inline const QString kCloseDialog = QStringLiteral("关闭");
inline const QString kNoRowForPool =
    QStringLiteral("请先在MP3列表里选中要加入随机曲库的歌，或者从文件加入。");
// "已把 x.mp3 加入 battle.mp3 的随机曲库。"
QString poolAddedSong(const QString& track, const QString& song);
// A pool song's edit and options in words ("淡入 2 秒，音量和原来一样"), or
// "按原样".
QString poolSongSettings(const PoolSong& song);
// The launch option that shuffles before the game starts: the program and
// the game folder quoted for the shell Steam runs it with, then %command%
// (on Windows, the command alone, to run before the game).
QString shuffleLaunchOption(const QString& program, const QString& gameFolder);

// The application menu's entry of an unpacked Tessaroon.
inline const QString kInstallDesktopEntryOption = QStringLiteral(
    "把这个文件夹里的Tessaroon加入应用程序菜单（Steam Deck 的桌面模式等），不需要安装。");
inline const QString kRemoveDesktopEntryOption =
    QStringLiteral("把 --install-desktop-entry 加入的菜单项去掉。");
QString desktopEntryInstalled(const QString& path);
inline const QString kDesktopEntryRemoved = QStringLiteral("已从应用程序菜单去掉Tessaroon。");
inline const QString kNoDesktopEntry = QStringLiteral("应用程序菜单里没有加入过的Tessaroon。");

// The window's own.
inline const QString kNoWindowInThisBuild =
    QStringLiteral("这个Tessaroon是没有窗口的版本，只能用命令行。用 --help 查看用法。");
inline const QString kNoDisplay =
    QStringLiteral("Tessaroon的窗口需要图形界面，但这里没有显示器"
                   "（DISPLAY 和 WAYLAND_DISPLAY 都没有设置）。"
                   "命令行不需要显示器：用 tessaroon --help 查看用法。");
inline const QString kUsageGuideTitle = QStringLiteral("使用说明");

} // namespace Texts
