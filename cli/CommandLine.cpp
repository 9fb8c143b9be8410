// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/CommandLine.h"

#include "core/BackgroundJob.h"
#include "core/LoopFinder.h"
#include "core/LoudnessCache.h"
#include "core/SongEditStore.h"
#include "core/SongFitting.h"
#include "platform/Console.h"
#include "platform/SongDecoder.h"
#include "platform/StopRequests.h"
#include "session/DesktopEntry.h"
#include "session/GameSession.h"
#include "session/MusicPacks.h"
#include "session/ProgramServices.h"
#include "session/ProgramSetup.h"
#include "session/Texts.h"
#include "session/TrackPools.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {
enum ExitCode { kSuccess = 0, kRefused = 1, kUsageError = 2 };

// Copies below this size finish before a progress line would be read.
constexpr std::int64_t kProgressFromBytes = 4 * 1024 * 1024;

void printLine(std::FILE* stream, const QString& text) {
    Console::writeLine(stream, text);
}

int refuse(const QString& text) {
    printLine(stderr, text);
    return kRefused;
}

// The sentence, then the system's or a library's own words behind it, each
// on a line of its own, for a bug report: never inside the sentence, whose
// language they need not speak.
int refuse(const QString& text, const Result& because) {
    printLine(stderr, text);
    QStringList details;
    // A track not found has its name as its detail, said already.
    if (!because.detail.isEmpty() && because.failure != Failure::NoSuchTrack)
        details << Texts::escapedName(because.detail);
    for (const TrackResult& track : because.tracks)
        if (!track.result.detail.isEmpty())
            details << Texts::trackLine(Texts::escapedName(track.track),
                                        Texts::escapedName(track.result.detail));
    for (const QString& detail : details)
        printLine(stderr, Texts::kDetailLabel + detail);
    return kRefused;
}

int usageError(const QString& text) {
    // Two sentences, each ended as its language ends them.
    const bool ended = text.endsWith(u'。') || text.endsWith(u'.') || text.endsWith(u'！');
    printLine(stderr, text + (ended ? QString() : QStringLiteral("。")) + Texts::kUsageHint);
    return kUsageError;
}

// The one-line progress indicator, on a terminal only and for copies large
// enough to be watched.
class ProgressLine {
public:
    ProgressLine() : m_terminal(Console::isTerminal(stderr)) {}
    ~ProgressLine() { finish(); }

    Progress show(std::int64_t total, std::int64_t copied) {
        if (!m_terminal || total < kProgressFromBytes)
            return Progress::Continue;
        const int percent = ProgressPosition(total, copied);
        if (percent != m_shown) {
            m_shown = percent;
            Console::write(stderr, QStringLiteral("\r%1 %2%").arg(m_label).arg(percent, 3));
            std::fflush(stderr);
        }
        return Progress::Continue;
    }
    void setLabel(const QString& label) { m_label = label; }

private:
    void finish() {
        if (m_shown >= 0)
            Console::writeLine(stderr, {});
    }

    bool m_terminal;
    int m_shown = -1;
    QString m_label;
};

// Ctrl-C and SIGTERM stop the work as 取消 does in the window, from the
// moment work that writes begins (before it, and for reading alone, they end
// the program as usual).
Progress stopWhenAsked() {
    return StopRequests::requested() ? Progress::Stop : Progress::Continue;
}

// Runs work that writes with the progress line; Ctrl-C stops it as 取消 does.
Result runWithProgress(const QString& label, const std::function<Result(JobProgress&)>& work) {
    StopRequests::catchSignals();
    ProgressLine progress;
    progress.setLabel(label);
    return RunJobWhileWaiting<Result>(
        work,
        [&progress](std::int64_t total, std::int64_t done) {
            return StopRequests::requested() ? Progress::Stop : progress.show(total, done);
        },
        stopWhenAsked);
}

// Runs one operation with the progress line; `failureText` words a failure,
// `successText` what was done.
int runOperation(const QString& label, const std::function<QString()>& successText,
                 const std::function<QString(const Result&)>& failureText,
                 const std::function<Result(JobProgress&)>& operation) {
    const Result outcome = runWithProgress(label, operation);
    if (!outcome.ok())
        return refuse(failureText(outcome), outcome);
    printLine(stdout, successText());
    return kSuccess;
}

// A name given on the command line as the game folder spells it; a refusal
// when there is none, or several that differ only in letter case.
std::optional<QString> findTrack(const GameSession& game, const QString& given,
                                 GameSession::Among among) {
    QStringList alike;
    Result unlooked;
    const std::optional<QString> found = game.findTrack(given, among, alike, unlooked);
    if (found)
        return found;
    const Result noSuchTrack(Failure::NoSuchTrack, given, {});
    if (!unlooked.ok())
        refuse(Texts::reason(unlooked), unlooked);
    else if (alike.size() > 1)
        refuse(Texts::ambiguousTrack(given, alike));
    else if (among == GameSession::Among::GameTracks)
        refuse(Texts::reason(noSuchTrack), noSuchTrack);
    else
        refuse(Texts::nothingKeptFor(given));
    return std::nullopt;
}

int listTracks(const GameSession& game, const SettledGame& settled) {
    const FileListing listing = game.trackNames();
    // A listing cut short is no list of the game's tracks.
    if (!listing.result.ok())
        return refuse(Texts::reason(listing.result), listing.result);
    // One line a track, whatever its name holds.
    for (const QString& name : listing.names) {
        const QString shown = Texts::escapedName(name);
        const TrackMark mark = settled.marks.value(name, TrackMark::None);
        printLine(stdout, mark == TrackMark::None ? shown : shown + u'\t' + Texts::mark(mark));
    }
    if (listing.unlistable > 0)
        printLine(stderr, Texts::unlistableNames(listing.unlistable));
    if (const qint64 bytes = game.keptBytes(); bytes > 0)
        printLine(stderr, Texts::storeSize(bytes));
    return kSuccess;
}

int replaceTrack(GameSession& game, const QString& trackName, const QString& source,
                 const ReplaceOptions& asked, const QString& loudnessFolder) {
    const std::optional<QString> found = findTrack(game, trackName, GameSession::Among::GameTracks);
    if (!found)
        return kRefused;
    const QString sourcePath = QFileInfo(source).absoluteFilePath();
    LoudnessCache loudness;
    loudness.rememberIn(loudnessFolder);
    ReplaceOptions options = asked;
    options.loudness = &loudness;
    ReplaceReport report;
    const int code = runOperation(
        Texts::replacingLabel(*found), [] { return Texts::kReplaced; }, Texts::replaceFailure,
        [&](JobProgress& job) { return game.replace(*found, sourcePath, job, options, &report); });
    if (code != kSuccess)
        return code;
    // Written as asked: a script that wants it converted says --convert.
    if (report.mismatched)
        printLine(stderr, Texts::mismatchWarning(report.song, report.target));
    for (const QString& line : Texts::replaceDetails(report))
        printLine(stderr, line);
    return code;
}

// "-14.2 LUFS", or "-inf LUFS" for silence, so a script reads a number either way.
QString lufsText(const Loudness& loudness) {
    return (loudness.silent() ? QStringLiteral("-inf") : QString::number(loudness.lufs, 'f', 1)) +
           QStringLiteral(" LUFS");
}

// A file of the user's that could not be read or measured, on stderr.
int refuseFile(const QString& file, Result why) {
    // The file is the user's song here, not a game track.
    if (why.failure == Failure::TrackUnreadable)
        why.failure = Failure::SourceUnreadable;
    return refuse(Texts::trackLine(Texts::escapedName(file), Texts::reason(why)), why);
}

// One line a file, "-14.2 LUFS<TAB>FILE"; a file that cannot be measured is
// reported on stderr and makes the exit code 1.
// Files are measured several at once, and written in the order given.
int measureLoudness(const QStringList& files) {
    int code = kSuccess;
    MeasureLoudnessInOrder(files, [&](qsizetype index, Result measured, const Loudness& loudness) {
        const QString& file = files[index];
        if (!measured.ok()) {
            code = refuseFile(file, measured);
            return;
        }
        printLine(stdout, lufsText(loudness) + u'\t' + file);
    });
    return code;
}

// One line a file, "44100 Hz<TAB>2 ch<TAB>192 kbit/s CBR<TAB>-14.2 LUFS<TAB>FILE":
// an MP3's rate, channels and bit rate as its frames say (CBR or VBR), any
// other song's as its container says (with the codec's name in the place of
// the mode). Loudness is measured several files at once; the lines keep the
// order given. A file that cannot be read is reported on stderr, exit code 1.
int probeSongs(const QStringList& files) {
    int code = kSuccess;
    MeasureLoudnessInOrder(files, [&](qsizetype index, Result measured, const Loudness& loudness) {
        const QString& file = files[index];
        SongFit fit;
        if (measured.ok())
            measured = CheckSongFit(file, Mp3Target{}, fit);
        if (!measured.ok()) {
            code = refuseFile(file, measured);
            return;
        }
        QString rate;
        if (fit.isMp3) {
            rate = QStringLiteral("%1 kbit/s %2")
                       .arg(fit.mp3.bitrateKbps)
                       .arg(fit.mp3.variable ? QStringLiteral("VBR") : QStringLiteral("CBR"));
        } else {
            const QString codec = fit.song.codec.toUpper();
            rate = fit.song.bitrateKbps > 0
                       ? QStringLiteral("%1 kbit/s %2").arg(fit.song.bitrateKbps).arg(codec)
                       : codec;
        }
        printLine(stdout, QStringLiteral("%1 Hz\t%2 ch\t%3\t%4\t%5")
                              .arg(fit.song.sampleRate)
                              .arg(fit.song.channels)
                              .arg(rate, lufsText(loudness), file));
    });
    return code;
}

// One line a file, "62.500<TAB>168.100<TAB>0.930<TAB>FILE": where its loop
// starts and ends in seconds, and how well it loops. A file without a loop,
// or that cannot be read, is reported on stderr and makes the exit code 1.
int findLoops(const QStringList& files) {
    int code = kSuccess;
    for (const QString& file : files) {
        FoundLoop loop;
        if (const Result found = FindSongLoop(QFileInfo(file).absoluteFilePath(), loop);
            !found.ok()) {
            code = refuseFile(file, found);
            continue;
        }
        printLine(stdout, QStringLiteral("%1\t%2\t%3\t%4")
                              .arg(loop.start, 0, 'f', 3)
                              .arg(loop.end, 0, 'f', 3)
                              .arg(loop.score, 0, 'f', 3)
                              .arg(file));
    }
    return code;
}

// A restore's refusal, with how to write over a track that changed since it
// was replaced when that is why.
QString restoreRefusal(const Result& outcome) {
    const bool changed =
        outcome.failure == Failure::TrackChanged ||
        std::any_of(outcome.tracks.begin(), outcome.tracks.end(), [](const TrackResult& track) {
            return track.result.failure == Failure::TrackChanged;
        });
    QString text = Texts::restoreFailure(outcome);
    if (changed)
        text += u'\n' + Texts::kOverwriteHint;
    return text;
}

int restoreTrack(GameSession& game, const QString& trackName, bool overwrite) {
    const std::optional<QString> found = findTrack(game, trackName, GameSession::Among::KeptTracks);
    if (!found)
        return kRefused;
    GameSession::Restored how = GameSession::Restored::Written;
    return runOperation(
        Texts::restoringLabel(*found), [&how] { return Texts::restored(how); }, restoreRefusal,
        [&](JobProgress& job) { return game.restore(*found, job, how, overwrite); });
}

int restoreAllTracks(GameSession& game, bool overwrite) {
    GameSession::Restored how = GameSession::Restored::Written;
    return runOperation(
        Texts::kRestoringAllLabel, [&how] { return Texts::restored(how); }, restoreRefusal,
        [&](JobProgress& job) { return game.restoreAll(job, how, overwrite); });
}

int reapplyTracks(GameSession& game) {
    int count = 0;
    return runOperation(
        Texts::kReapplyAction,
        [&count] { return count > 0 ? Texts::kReplaced : Texts::kNothingToReapply; },
        Texts::replaceFailure, [&](JobProgress& job) { return game.reapply(job, count); });
}

int savePack(GameSession& game, const QString& file, const PackHeading& heading,
             const QString& loudnessFolder) {
    const QString path = QFileInfo(file).absoluteFilePath();
    PackSaved saved;
    LoudnessCache loudness;
    loudness.rememberIn(loudnessFolder);
    const Result outcome = runWithProgress(Texts::kSavingPackLabel, [&](JobProgress& job) {
        return MusicPacks::save(game, path, heading, job, saved, &loudness);
    });
    if (!outcome.ok())
        return refuse(Texts::reason(outcome), outcome);
    const QStringList lines = Texts::packSaved(file, saved).split(u'\n');
    printLine(stdout, lines.first());
    for (const QString& line : lines.mid(1))
        printLine(stderr, line);
    return kSuccess;
}

// Applies every track of the pack that the game has; the summary names the
// others. Exit code 1 unless every track of the pack was replaced.
int applyPack(GameSession& game, const QString& file, const QString& loudnessFolder,
              bool evenIfDifferent) {
    PackPlan plan;
    if (const Result opened = MusicPacks::open(game, QFileInfo(file).absoluteFilePath(), plan);
        !opened.ok())
        return refuse(Texts::reason(opened), opened);
    plan.evenIfDifferent = evenIfDifferent;
    LoudnessCache loudness;
    loudness.rememberIn(loudnessFolder);
    PackApplied applied;
    const Result outcome = runWithProgress(Texts::kApplyingPackLabel, [&](JobProgress& job) {
        return MusicPacks::apply(game, plan, job, &loudness, {}, applied);
    });
    if (!outcome.ok())
        return refuse(Texts::reason(outcome), outcome);
    const QStringList lines = Texts::packSummary(applied, int(applied.skipped.size())).split(u'\n');
    printLine(stdout, lines.first());
    for (const QString& line : lines.mid(1))
        printLine(stderr, line);
    return applied.allReplaced() ? kSuccess : kRefused;
}

// What the pack says of itself, a line each, then whether every song in it
// is whole; nothing is applied. Exit code 1 for a damaged song.
int packInfo(const QString& file) {
    PackManifest manifest;
    std::vector<TrackResult> damaged;
    std::optional<PictureSize> cover;
    const Result outcome = runWithProgress(Texts::kCheckingPackLabel, [&](JobProgress& job) {
        return MusicPacks::check(QFileInfo(file).absoluteFilePath(), manifest, job, damaged, cover);
    });
    if (!outcome.ok())
        return refuse(Texts::reason(outcome), outcome);
    for (const QString& line : Texts::packInfo(manifest))
        printLine(stdout, line);
    if (cover)
        printLine(stdout, Texts::coverLine(manifest.cover, *cover));
    const QStringList checked =
        Texts::packCheckLines(int(manifest.songs.size() + manifest.pools.size()), damaged);
    for (const QString& line : checked)
        printLine(damaged.empty() ? stdout : stderr, line);
    return damaged.empty() ? kSuccess : kRefused;
}

#ifndef Q_OS_WIN // Windows has an installer for its menu
// The menu entry points at this program where it is, as the system found it
// (an unpacked folder's link resolved).
int installDesktopEntry() {
    if (const Result installed = DesktopEntry::install(QCoreApplication::applicationFilePath());
        !installed.ok())
        return refuse(Texts::reason(installed), installed);
    printLine(stdout, Texts::desktopEntryInstalled(DesktopEntry::entryPath()));
    return kSuccess;
}

int removeDesktopEntry() {
    bool removed = false;
    if (const Result done = DesktopEntry::remove(removed); !done.ok())
        return refuse(Texts::reason(done), done);
    printLine(stdout, removed ? Texts::kDesktopEntryRemoved : Texts::kNoDesktopEntry);
    return kSuccess;
}
#endif

int forgetTrack(GameSession& game, const QString& trackName) {
    const std::optional<QString> found = findTrack(game, trackName, GameSession::Among::KeptTracks);
    if (!found)
        return kRefused;
    if (const Result forgotten = game.forget(*found); !forgotten.ok())
        return refuse(Texts::reason(forgotten), forgotten);
    printLine(stdout, Texts::kForgotten);
    return kSuccess;
}
} // namespace

bool WantsCommandLine(int argc, char** /*argv*/) {
    return argc > 1;
}

namespace {
// What an action of the command line is given: the options as parsed, and,
// for one that works on a game, the game opened and settled.
struct Invocation {
    const QCommandLineParser& parser;
    GameSession* game = nullptr;
    const SettledGame* settled = nullptr;
    const ProgramServices* services = nullptr;

    QString value(const QString& name) const { return parser.value(name); }
    bool isSet(const QString& name) const { return parser.isSet(name); }
    QStringList files() const { return parser.positionalArguments(); }
    QString loudnessFolder() const {
        return LoudnessCache::folderBeside(services->originals.root());
    }
};

// The edit --trim, --fade-in and --fade-out ask for, or nothing and the
// usage error of the first value that is none. `findLoop` says that --loop
// asked for the loop to be found in the song.
std::optional<SongEdit> songEditOf(const Invocation& call, QString& misuse, bool& findLoop) {
    findLoop = false;
    SongEdit edit;
    if (call.isSet(QStringLiteral("trim"))) {
        const QString value = call.value(QStringLiteral("trim"));
        const std::optional<std::pair<double, double>> span = ParseSongSpan(value);
        if (!span) {
            misuse = Texts::badEditValue(QStringLiteral("trim"), value);
            return std::nullopt;
        }
        edit.trimStart = span->first;
        edit.trimEnd = span->second;
    }
    for (const auto& [name, seconds] : {std::pair{QStringLiteral("fade-in"), &edit.fadeIn},
                                        std::pair{QStringLiteral("fade-out"), &edit.fadeOut}}) {
        if (!call.isSet(name))
            continue;
        const QString value = call.value(name);
        const std::optional<double> fade = ParseSongTime(value);
        if (!fade || *fade > SongEdit::kLongestFade) {
            misuse = Texts::badEditValue(name, value);
            return std::nullopt;
        }
        *seconds = *fade;
    }
    if (call.isSet(QStringLiteral("loop"))) {
        if (!edit.isNone()) {
            misuse = Texts::kLoopWithTrim;
            return std::nullopt;
        }
        const QString value = call.value(QStringLiteral("loop"));
        findLoop = value.compare(QStringLiteral("auto"), Qt::CaseInsensitive) == 0;
        edit.loop = ParseSongSpan(value);
        if (!edit.loop && !findLoop) {
            misuse = Texts::badEditValue(QStringLiteral("loop"), value);
            return std::nullopt;
        }
    }
    if (call.isSet(QStringLiteral("crossfade"))) {
        const QString value = call.value(QStringLiteral("crossfade"));
        const std::optional<double> milliseconds = ParseSongTime(value);
        if (!milliseconds || *milliseconds / 1000 > SongEdit::kLongestCrossfade) {
            misuse = Texts::badEditValue(QStringLiteral("crossfade"), value);
            return std::nullopt;
        }
        edit.crossfade = *milliseconds / 1000;
    }
    if (call.isSet(QStringLiteral("cut-to-length"))) {
        if (edit.loop || call.isSet(QStringLiteral("fill-length")) ||
            call.isSet(QStringLiteral("loop"))) {
            misuse = Texts::kCutWithFillOrLoop;
            return std::nullopt;
        }
        edit.cutToTrack = true;
    }
    if (call.isSet(QStringLiteral("fill-length"))) {
        if (edit.fadeIn > 0 || edit.fadeOut > 0) {
            misuse = Texts::kFillWithFades;
            return std::nullopt;
        }
        edit.fill = true;
    }
    return edit;
}

// The usage error of an edit that asks for what `song` does not hold: a loop
// that ends past the song's end, a cut that starts less than a second before
// it. Empty when it fits, or when the song's length cannot be told (the
// replacement then says what is wrong with the song).
QString editPastSong(const Invocation& call, const QString& song, const SongEdit& edit) {
    SongFormat format;
    if (!SongDecoder::probe(QFileInfo(song).absoluteFilePath(), format).ok() ||
        format.durationMs <= 0)
        return {};
    // A container's length may be off by a frame or so.
    const double seconds = double(format.durationMs) / 1000 + 0.05;
    if (edit.loop && edit.loop->second > seconds)
        return Texts::badEditValue(QStringLiteral("loop"), call.value(QStringLiteral("loop")));
    if (edit.trimStart + SongEdit::kShortestTrim > seconds)
        return Texts::badEditValue(QStringLiteral("trim"), call.value(QStringLiteral("trim")));
    return {};
}

// The edit `song` is written with: the one asked for (with the loop found in
// the song, for --loop auto), else the one the window kept for the song,
// unless --no-edit. Nothing, with the exit code said, when the song has no
// loop or the edit asks for more than the song holds.
std::optional<SongEdit> editForSong(const Invocation& call, SongEdit edit, bool findLoop,
                                    const QString& song, int& code) {
    if (findLoop) {
        FoundLoop loop;
        if (const Result found = FindSongLoop(QFileInfo(song).absoluteFilePath(), loop);
            !found.ok()) {
            code = refuseFile(song, found);
            return std::nullopt;
        }
        printLine(stderr, Texts::foundLoopText(loop.start, loop.end, loop.score));
        edit.loop = std::pair{loop.start, loop.end};
    } else if (const QString past = editPastSong(call, song, edit); !past.isEmpty()) {
        code = usageError(past);
        return std::nullopt;
    } else if (edit.isNone() && !call.isSet(QStringLiteral("no-edit"))) {
        // As the window writes the song: with the edit kept for it.
        if (const std::optional<SongEdit> kept =
                SongEditStore(SongEditStore::folderBeside(call.services->originals.root()))
                    .findForSong(QFileInfo(song).absoluteFilePath());
            kept && !kept->isNone()) {
            printLine(stderr, Texts::keptSongEditText(*kept));
            edit = *kept;
        }
    }
    return edit;
}

// --pool TRACK --add FILE...: each file with the edit and options asked for
// (or kept for it), into the track's pool; a warning for a song far from the
// track's length.
int addToPool(const Invocation& call, const QString& track) {
    QString misuse;
    bool findLoop = false;
    const std::optional<SongEdit> asked = songEditOf(call, misuse, findLoop);
    if (!asked)
        return usageError(misuse);
    QList<GameSession::PoolFile> files;
    for (const QString& file : call.files()) {
        int code = kSuccess;
        const std::optional<SongEdit> edit = editForSong(call, *asked, findLoop, file, code);
        if (!edit)
            return code;
        files.append({QFileInfo(file).absoluteFilePath(),
                      {.sha256 = {},
                       .name = QFileInfo(file).fileName(),
                       .edit = *edit,
                       .matchLoudness = call.isSet(QStringLiteral("match-loudness")),
                       .fitFormat = call.isSet(QStringLiteral("convert"))}});
    }
    TrackPool pool;
    if (const Result read = TrackPools::poolOf(*call.game, track, pool); !read.ok())
        return refuse(Texts::reason(read), read);
    const qsizetype before = pool.songs.size();
    const Result added = runWithProgress(Texts::kAddingToPoolLabel, [&](JobProgress& job) {
        return call.game->addToPool(track, files, job);
    });
    if (!added.ok()) {
        // A song the pool cannot take is named: there may be many.
        for (const GameSession::PoolFile& file : files)
            if (file.path == added.path)
                return refuseFile(file.settings.name, added);
        return refuse(Texts::reason(added), added);
    }
    if (const Result read = TrackPools::poolOf(*call.game, track, pool); !read.ok())
        return refuse(Texts::reason(read), read);
    const int fresh = int(pool.songs.size() - before);
    printLine(stdout, Texts::poolAdded(track, fresh, int(pool.songs.size())));
    if (fresh < files.size())
        printLine(stderr, Texts::poolHeldAlready(int(files.size()) - fresh));
    double trackSeconds = 0;
    if (!call.game->trackLength(track, trackSeconds).ok())
        return kSuccess; // nothing to measure the songs against
    for (const GameSession::PoolFile& file : files) {
        const std::optional<double> seconds =
            TrackPools::writtenSeconds(file.path, file.settings, trackSeconds);
        if (seconds && TrackPools::farFromTrack(*seconds, trackSeconds))
            printLine(stderr, Texts::farFromTrack(file.settings.name, *seconds, trackSeconds));
    }
    return kSuccess;
}

int removeFromPool(const Invocation& call, const QString& track) {
    TrackPool pool;
    if (const Result read = TrackPools::poolOf(*call.game, track, pool); !read.ok())
        return refuse(Texts::reason(read), read);
    const QString given = call.value(QStringLiteral("remove"));
    if (pool.isEmpty())
        return refuse(Texts::reason(Result(Failure::NoPool)));
    const std::optional<QString> sha256 = TrackPools::findSong(pool, given);
    if (!sha256)
        return refuse(Texts::notInPool(given));
    const QString name = pool.song(*sha256)->name;
    if (const Result removed = call.game->removeFromPool(track, *sha256); !removed.ok())
        return refuse(Texts::reason(removed), removed);
    printLine(stdout, Texts::poolRemoved(track, name, int(pool.songs.size()) - 1));
    return kSuccess;
}

// The pool's songs, a line each, then its last picks.
int listPool(const Invocation& call, const QString& track) {
    TrackPool pool;
    if (const Result read = TrackPools::poolOf(*call.game, track, pool); !read.ok())
        return refuse(Texts::reason(read), read);
    if (pool.isEmpty())
        return refuse(Texts::reason(Result(Failure::NoPool)));
    double trackSeconds = 0;
    const bool trackKnown = call.game->trackLength(track, trackSeconds).ok();
    for (int i = 0; i < pool.songs.size(); ++i) {
        const PoolSong& song = pool.songs[i];
        printLine(stdout, Texts::poolSongLine(
                              i + 1, song,
                              TrackPools::writtenSeconds(call.game->keptFilePath(song.sha256), song,
                                                         trackKnown ? trackSeconds : 0)));
    }
    if (!pool.picks.isEmpty())
        printLine(stdout, Texts::kRecentPicks);
    for (auto pick = pool.picks.crbegin(); pick != pool.picks.crend(); ++pick) {
        const PoolSong* song = pool.song(pick->sha256);
        printLine(stdout, Texts::poolPickLine(*pick, song ? song->name : QString()));
    }
    return kSuccess;
}

int poolAction(const Invocation& call) {
    const std::optional<QString> track =
        findTrack(*call.game, call.value(QStringLiteral("pool")), GameSession::Among::GameTracks);
    if (!track)
        return kRefused;
    const bool adding = call.isSet(QStringLiteral("add"));
    const bool removing = call.isSet(QStringLiteral("remove"));
    if (int(adding) + int(removing) + int(call.isSet(QStringLiteral("list"))) > 1)
        return usageError(Texts::kPoolOneWay);
    if (adding && call.files().isEmpty())
        return usageError(Texts::kAddWithoutFiles);
    if (adding)
        return addToPool(call, *track);
    if (removing)
        return removeFromPool(call, *track);
    return listPool(call, *track);
}

int listPools(const GameSession& game) {
    QList<KeptTrack> tracks;
    if (const Result read = TrackPools::withPools(game, tracks); !read.ok())
        return refuse(Texts::reason(read), read);
    if (tracks.isEmpty())
        printLine(stderr, Texts::kNoPools);
    for (const KeptTrack& track : tracks) {
        const PoolSong* last = track.pool.song(track.pool.lastPicked());
        printLine(stdout, Texts::poolLine(track.trackName, int(track.pool.songs.size()),
                                          last ? last->name : QString()));
    }
    return kSuccess;
}

// Every track with a pool gets another of its songs, in one run with one
// progress line; exit code 1 naming each track that could not be changed.
int shuffleTracks(GameSession& game, const QString& loudnessFolder) {
    LoudnessCache loudness;
    loudness.rememberIn(loudnessFolder);
    PoolShuffled shuffled;
    const Result outcome = runWithProgress(Texts::kShufflingLabel, [&](JobProgress& job) {
        return TrackPools::shuffle(
            game, {}, job, &loudness,
            [](quint32 n) { return QRandomGenerator::global()->bounded(n); }, {}, shuffled);
    });
    if (outcome.failure == Failure::NoPool)
        return refuse(Texts::kNoPools);
    if (!outcome.ok())
        return refuse(Texts::reason(outcome), outcome);
    for (const PoolShuffled::Pick& pick : shuffled.picked)
        printLine(stdout, Texts::shuffledLine(pick.track, pick.song));
    if (shuffled.allChanged())
        return kSuccess;
    for (const QString& line : Texts::shuffleFailures(shuffled.failed).split(u'\n'))
        printLine(stderr, line);
    return kRefused;
}

// What an action needs besides its own options.
enum class Needs { Nothing, Files, Game };

// One row of the command line: an option, what it takes, and either the
// action it starts or the actions it goes with. Parsing, the help, the rule
// of one action and the rules of what goes with what all come from these rows.
struct OptionRow {
    QString name;
    QString valueName; // empty for a flag
    QString help;
    // An action: what it needs, what to say when it has no files, and what
    // it does.
    std::function<int(const Invocation&)> run;
    Needs needs = Needs::Game;
    QString withoutFiles;
    // Not an action: the actions it goes with, whether the first of them
    // needs it, and what to say when it is used without one.
    QStringList goesWith;
    bool needed = false;
    QString misused;
    // An action that takes other actions' options as its own when they are
    // given with it (--pool TRACK --list), and the option after which it
    // takes files (--add FILE...).
    QStringList takesAlong = {};
    QString filesAfter = {};

    bool isAction() const { return bool(run); }
};

QList<OptionRow> commandLineRows() {
    const auto flag = [](const QString& name, const QString& help) {
        return OptionRow{name, {}, help, {}, Needs::Game, {}, {}, false, {}};
    };
    const auto valued = [](const QString& name, const QString& valueName, const QString& help) {
        return OptionRow{name, valueName, help, {}, Needs::Game, {}, {}, false, {}};
    };
    const auto action = [](OptionRow row, std::function<int(const Invocation&)> run,
                           Needs needs = Needs::Game, const QString& withoutFiles = {}) {
        row.run = std::move(run);
        row.needs = needs;
        row.withoutFiles = withoutFiles;
        return row;
    };
    const auto takingAlong = [](OptionRow row, const QStringList& actions,
                                const QString& filesAfter) {
        row.takesAlong = actions;
        row.filesAfter = filesAfter;
        return row;
    };
    const auto goesWith = [](OptionRow row, const QStringList& actions, const QString& misused,
                             bool needed = false) {
        row.goesWith = actions;
        row.misused = misused;
        row.needed = needed;
        return row;
    };
    QList<OptionRow> rows{
        action(flag(QStringLiteral("list"), Texts::kListOption),
               [](const Invocation& call) { return listTracks(*call.game, *call.settled); }),
        action(valued(QStringLiteral("replace"), QStringLiteral("TRACK"), Texts::kReplaceOption),
               [](const Invocation& call) {
                   QString misuse;
                   bool findLoop = false;
                   std::optional<SongEdit> edit = songEditOf(call, misuse, findLoop);
                   if (!edit)
                       return usageError(misuse);
                   const QString song = call.value(QStringLiteral("with"));
                   int code = kSuccess;
                   edit = editForSong(call, *edit, findLoop, song, code);
                   if (!edit)
                       return code;
                   return replaceTrack(
                       *call.game, call.value(QStringLiteral("replace")), song,
                       {.matchLoudness = call.isSet(QStringLiteral("match-loudness")),
                        .fitMismatched = call.isSet(QStringLiteral("convert")),
                        .edit = *edit},
                       call.loudnessFolder());
               }),
        goesWith(valued(QStringLiteral("with"), QStringLiteral("FILE"), Texts::kWithOption),
                 {QStringLiteral("replace")}, Texts::kReplaceWithoutWith, true),
        action(valued(QStringLiteral("restore"), QStringLiteral("TRACK"), Texts::kRestoreOption),
               [](const Invocation& call) {
                   return restoreTrack(*call.game, call.value(QStringLiteral("restore")),
                                       call.isSet(QStringLiteral("overwrite")));
               }),
        action(flag(QStringLiteral("restore-all"), Texts::kRestoreAllOption),
               [](const Invocation& call) {
                   return restoreAllTracks(*call.game, call.isSet(QStringLiteral("overwrite")));
               }),
        action(valued(QStringLiteral("forget"), QStringLiteral("TRACK"), Texts::kForgetOption),
               [](const Invocation& call) {
                   return forgetTrack(*call.game, call.value(QStringLiteral("forget")));
               }),
        action(flag(QStringLiteral("reapply"), Texts::kReapplyOption),
               [](const Invocation& call) { return reapplyTracks(*call.game); }),
        action(
            valued(QStringLiteral("save-pack"), QStringLiteral("FILE.zip"), Texts::kSavePackOption),
            [](const Invocation& call) {
                const QString file = call.value(QStringLiteral("save-pack"));
                return savePack(
                    *call.game, file,
                    {.title = call.isSet(QStringLiteral("title"))
                                  ? call.value(QStringLiteral("title"))
                                  : QFileInfo(file).completeBaseName(),
                     .author = call.value(QStringLiteral("author")),
                     .version = call.value(QStringLiteral("pack-version")),
                     .cover =
                         call.isSet(QStringLiteral("cover"))
                             ? QFileInfo(call.value(QStringLiteral("cover"))).absoluteFilePath()
                             : QString()},
                    call.loudnessFolder());
            }),
        goesWith(valued(QStringLiteral("title"), QStringLiteral("TEXT"), Texts::kTitleOption),
                 {QStringLiteral("save-pack")}, Texts::kTitleWithoutSavePack),
        goesWith(valued(QStringLiteral("author"), QStringLiteral("TEXT"), Texts::kAuthorOption),
                 {QStringLiteral("save-pack")}, Texts::kAuthorWithoutSavePack),
        goesWith(valued(QStringLiteral("cover"), QStringLiteral("FILE"), Texts::kCoverOption),
                 {QStringLiteral("save-pack")}, Texts::kCoverWithoutSavePack),
        goesWith(valued(QStringLiteral("pack-version"), QStringLiteral("TEXT"),
                        Texts::kPackVersionOption),
                 {QStringLiteral("save-pack")}, Texts::kPackVersionWithoutSavePack),
        action(valued(QStringLiteral("apply-pack"), QStringLiteral("FILE.zip"),
                      Texts::kApplyPackOption),
               [](const Invocation& call) {
                   return applyPack(*call.game, call.value(QStringLiteral("apply-pack")),
                                    call.loudnessFolder(),
                                    call.isSet(QStringLiteral("even-if-different")));
               }),
        action(
            valued(QStringLiteral("pack-info"), QStringLiteral("FILE.zip"), Texts::kPackInfoOption),
            [](const Invocation& call) {
                return packInfo(call.value(QStringLiteral("pack-info")));
            },
            Needs::Nothing),
        goesWith(flag(QStringLiteral("even-if-different"), Texts::kEvenIfDifferentOption),
                 {QStringLiteral("apply-pack")}, Texts::kEvenIfDifferentWithoutApplyPack),
        goesWith(flag(QStringLiteral("match-loudness"), Texts::kMatchLoudnessOption),
                 {QStringLiteral("replace"), QStringLiteral("add")}, Texts::kMatchWithoutReplace),
        goesWith(flag(QStringLiteral("convert"), Texts::kConvertOption),
                 {QStringLiteral("replace"), QStringLiteral("add")}, Texts::kConvertWithoutReplace),
        goesWith(valued(QStringLiteral("trim"), QStringLiteral("START-END"), Texts::kTrimOption),
                 {QStringLiteral("replace"), QStringLiteral("add")}, Texts::kTrimWithoutReplace),
        goesWith(valued(QStringLiteral("fade-in"), QStringLiteral("SECONDS"), Texts::kFadeInOption),
                 {QStringLiteral("replace"), QStringLiteral("add")}, Texts::kFadeInWithoutReplace),
        goesWith(
            valued(QStringLiteral("fade-out"), QStringLiteral("SECONDS"), Texts::kFadeOutOption),
            {QStringLiteral("replace"), QStringLiteral("add")}, Texts::kFadeOutWithoutReplace),
        goesWith(valued(QStringLiteral("loop"), QStringLiteral("START-END"), Texts::kLoopOption),
                 {QStringLiteral("replace"), QStringLiteral("add")}, Texts::kLoopWithoutReplace),
        goesWith(valued(QStringLiteral("crossfade"), QStringLiteral("MS"), Texts::kCrossfadeOption),
                 {QStringLiteral("loop")}, Texts::kCrossfadeWithoutLoop),
        goesWith(flag(QStringLiteral("fill-length"), Texts::kFillLengthOption),
                 {QStringLiteral("replace"), QStringLiteral("add")}, Texts::kFillWithoutReplace),
        goesWith(flag(QStringLiteral("cut-to-length"), Texts::kCutLengthOption),
                 {QStringLiteral("replace"), QStringLiteral("add")}, Texts::kCutWithoutReplace),
        goesWith(flag(QStringLiteral("no-edit"), Texts::kNoEditOption),
                 {QStringLiteral("replace"), QStringLiteral("add")}, Texts::kNoEditWithoutReplace),
        takingAlong(
            action(valued(QStringLiteral("pool"), QStringLiteral("TRACK"), Texts::kPoolOption),
                   poolAction),
            {QStringLiteral("list")}, QStringLiteral("add")),
        goesWith(flag(QStringLiteral("add"), Texts::kAddOption), {QStringLiteral("pool")},
                 Texts::kAddWithoutPool),
        goesWith(valued(QStringLiteral("remove"), QStringLiteral("FILE|N"), Texts::kRemoveOption),
                 {QStringLiteral("pool")}, Texts::kRemoveWithoutPool),
        action(flag(QStringLiteral("pools"), Texts::kPoolsOption),
               [](const Invocation& call) { return listPools(*call.game); }),
        action(flag(QStringLiteral("shuffle"), Texts::kShuffleOption),
               [](const Invocation& call) {
                   return shuffleTracks(*call.game, call.loudnessFolder());
               }),
        action(
            flag(QStringLiteral("loudness"), Texts::kLoudnessOption),
            [](const Invocation& call) { return measureLoudness(call.files()); }, Needs::Files,
            Texts::kLoudnessWithoutFiles),
        goesWith(flag(QStringLiteral("overwrite"), Texts::kOverwriteOption),
                 {QStringLiteral("restore"), QStringLiteral("restore-all")},
                 Texts::kOverwriteWithoutRestore),
        action(
            flag(QStringLiteral("probe"), Texts::kProbeOption),
            [](const Invocation& call) { return probeSongs(call.files()); }, Needs::Files,
            Texts::kProbeWithoutFiles),
        action(
            flag(QStringLiteral("find-loop"), Texts::kFindLoopOption),
            [](const Invocation& call) { return findLoops(call.files()); }, Needs::Files,
            Texts::kFindLoopWithoutFiles),
    };
#ifndef Q_OS_WIN
    // Windows has an installer for its menu: --help lists what works here.
    rows << action(
                flag(QStringLiteral("install-desktop-entry"), Texts::kInstallDesktopEntryOption),
                [](const Invocation&) { return installDesktopEntry(); }, Needs::Nothing)
         << action(
                flag(QStringLiteral("remove-desktop-entry"), Texts::kRemoveDesktopEntryOption),
                [](const Invocation&) { return removeDesktopEntry(); }, Needs::Nothing);
#endif
    return rows;
}

QStringList dashed(const QStringList& names) {
    QStringList options;
    for (const QString& name : names)
        options << QStringLiteral("--") + name;
    return options;
}
// The options the table does not hold: help, version, and the game an
// action works on.
struct FixedOptions {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, Texts::kHelpOption};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               Texts::kVersionOption};
    QCommandLineOption game{QStringLiteral("game"), Texts::kGameOption, QStringLiteral("DIR")};
};

// Every option, the fixed ones first, as the parser and the help list them.
QList<QCommandLineOption> allOptions(const FixedOptions& fixed, const QList<OptionRow>& rows) {
    QList<QCommandLineOption> options = {fixed.help, fixed.version, fixed.game};
    for (const OptionRow& row : rows)
        options << QCommandLineOption(row.name, row.help, row.valueName);
    return options;
}

// Taking the last of two values silently would replace or restore what the
// user did not mean; an option given twice is a usage error whatever it is,
// --help and --version too. The name of the first such option.
std::optional<QString> optionGivenTwice(const QCommandLineParser& parser,
                                        const QList<QCommandLineOption>& options) {
    for (const QCommandLineOption& option : options) {
        qsizetype times = 0;
        for (const QString& name : option.names())
            times += parser.optionNames().count(name);
        if (times > 1)
            return option.names().constLast();
    }
    return std::nullopt;
}

// The one action asked for, or why the line asks for none or several, or
// misuses the options beside it (as a usage error says it).
const OptionRow* chosenAction(const QCommandLineParser& parser, const QList<OptionRow>& rows,
                              QString& misuse) {
    const auto isSet = [&parser](const QString& name) { return parser.isSet(name); };
    QStringList actions;
    bool filesTaken = false;
    const OptionRow* chosen = nullptr;
    int chosenCount = 0;
    // Actions given as another's options count as that one's.
    QStringList takenAlong;
    for (const OptionRow& row : rows)
        if (row.isAction() && parser.isSet(row.name))
            takenAlong << row.takesAlong;
    for (const OptionRow& row : rows) {
        if (!row.isAction())
            continue;
        actions << row.name;
        if (!parser.isSet(row.name) || takenAlong.contains(row.name))
            continue;
        chosen = &row;
        ++chosenCount;
        filesTaken = filesTaken || row.needs == Needs::Files ||
                     (!row.filesAfter.isEmpty() && parser.isSet(row.filesAfter));
    }
    // Files are arguments of the actions that measure them only.
    if (!filesTaken && !parser.positionalArguments().isEmpty()) {
        misuse = Texts::kExtraArguments.arg(parser.positionalArguments().join(u' '));
        return nullptr;
    }
    if (chosenCount != 1) {
        misuse = Texts::oneAction(dashed(actions));
        return nullptr;
    }
    for (const OptionRow& row : rows) {
        if (row.isAction())
            continue;
        const bool withItsAction = std::any_of(row.goesWith.begin(), row.goesWith.end(), isSet);
        if (parser.isSet(row.name) ? !withItsAction : row.needed && withItsAction) {
            misuse = row.misused;
            return nullptr;
        }
    }
    return chosen;
}

// Runs the chosen action: on its files, on nothing, or on the game folder
// as the window accepts it, its record brought in line with its tracks.
int runAction(const OptionRow& chosen, const QCommandLineParser& parser,
              const QCommandLineOption& gameOption) {
    if (chosen.needs != Needs::Game) {
        if (chosen.needs == Needs::Files && parser.positionalArguments().isEmpty())
            return usageError(chosen.withoutFiles);
        if (parser.isSet(gameOption))
            return usageError(Texts::kExtraArguments.arg(QStringLiteral("--game")));
        return chosen.run({parser});
    }
    if (!parser.isSet(gameOption))
        return usageError(Texts::kNoGameOption);
    ProgramServices services;
    GameSession game(services.game());
    if (const Result check = game.open(parser.value(gameOption)); !check.ok())
        return refuse(Texts::reason(check), check);
    const SettledGame settled = game.settle();
    if (!settled.result.ok())
        return refuse(Texts::reason(settled.result), settled.result);
    if (settled.adopted)
        printLine(stderr, Texts::kAdoptedMovedGame);
    return chosen.run({parser, &game, &settled, &services});
}
} // namespace

int RunCommandLine(int argc, char** argv) {
    Console::AttachToParent();
    QCoreApplication app(argc, argv);
    ConfigureApplication(app);

    const QList<OptionRow> rows = commandLineRows();
    QStringList withFiles;
    for (const OptionRow& row : rows) {
        if (row.needs == Needs::Files && row.isAction())
            withFiles << row.name;
    }
    QCommandLineParser parser;
    // -game works as --game does: a single dash is no bundle of letters here.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(Texts::commandLineDescription());
    const FixedOptions fixed;
    const QList<QCommandLineOption> options = allOptions(fixed, rows);
    parser.addOptions(options);
    // Files belong to the actions that measure them alone, and the usage
    // line says so.
    parser.addPositionalArgument(QStringLiteral("FILE"), Texts::kLoudnessFiles,
                                 QStringLiteral("[%1 FILE...]").arg(dashed(withFiles).join(u'|')));

    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    // Only a program built without the window gets here with nothing to do.
    if (QCoreApplication::arguments().size() <= 1)
        return refuse(Texts::kNoWindowInThisBuild);
    if (const std::optional<QString> twice = optionGivenTwice(parser, options))
        return usageError(Texts::kOptionTwice.arg(*twice));
    if (parser.isSet(fixed.help)) {
        printLine(stdout, parser.helpText().trimmed());
        return kSuccess;
    }
    // Not QCommandLineParser::showVersion(), which a window program on Windows
    // shows in a message box.
    if (parser.isSet(fixed.version)) {
        printLine(stdout, QCoreApplication::applicationName() + u' ' +
                              QCoreApplication::applicationVersion());
        return kSuccess;
    }
    QString misuse;
    const OptionRow* chosen = chosenAction(parser, rows, misuse);
    if (!chosen)
        return usageError(misuse);
    return runAction(*chosen, parser, fixed.game);
}
