// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/CommandLine.h"

#include "app/Application.h"
#include "core/BackgroundJob.h"
#include "core/Game.h"
#include "core/Texts.h"
#include "core/TrackOperations.h"
#include "core/store/OriginalsStore.h"
#include "platform/QtFileService.h"
#include "platform/SafeFileCopier.h"
#include "platform/TagLibAudioInspector.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <optional>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {
// Runs the program without a window and turns the outcome into the process's exit code.
// RunCommandLine parses and checks the arguments, has the game folder accepted, and hands over to
// one function for the chosen action. Listing reads the folder directly, while replacing and
// restoring go through runOperation, which shows progress and words the result. All of them share
// one Core. Results go to stdout, refusals, usage errors and progress to stderr.
enum ExitCode { kSuccess = 0, kRefused = 1, kUsageError = 2 };

const QString kUsageHint = QStringLiteral("用 --help 查看用法。");

// Copies below this size finish before a progress line would be read.
constexpr std::int64_t kProgressFromBytes = 4 * 1024 * 1024;

// Writes UTF-8 whatever the locale, and flushes at once so that stdout and stderr keep their order
// when both go to the same place.
void printLine(std::FILE* stream, const QString& text) {
    std::fputs(text.toUtf8().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Returns the exit code, so a caller can report and leave in one statement.
int refuse(const QString& text) {
    printLine(stderr, text);
    return kRefused;
}

int usageError(const QString& text) {
    printLine(stderr, text + u' ' + kUsageHint);
    return kUsageError;
}

bool stderrIsTerminal() {
#ifdef Q_OS_WIN
    // Windows promises only a nonzero value for a terminal, not 1, hence the different comparison
    // from the one below.
    return ::_isatty(::_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) == 1;
#endif
}

// The one-line progress indicator, on a terminal only and for copies large
// enough to be watched.
class ProgressLine {
public:
    ProgressLine() : m_terminal(stderrIsTerminal()) {}
    // Ends the progress line, if one was drawn, so the next message starts on a line of its own.
    ~ProgressLine() { finish(); }

    // Always answers Continue: this only displays the copy and never stops it. A total of 3 MiB
    // draws nothing; one of exactly 4 MiB is shown.
    Progress show(std::int64_t total, std::int64_t copied) {
        if (!m_terminal || total < kProgressFromBytes)
            return Progress::Continue;
        const int percent = ProgressPosition(total, copied);
        // Redraws only when the whole percentage changes, however often it is called. m_shown
        // starts at -1, so 0% is drawn too.
        if (percent != m_shown) {
            m_shown = percent;
            // The carriage return goes back over the same line, and the fixed width of three
            // digits lets " 10%" cover "  9%" exactly.
            std::fprintf(stderr, "\r%s %3d%%", m_label.toUtf8().constData(), percent);
            std::fflush(stderr);
        }
        return Progress::Continue;
    }
    void setLabel(const QString& label) { m_label = label; }

private:
    void finish() {
        if (m_shown >= 0)
            std::fputc('\n', stderr);
    }

    bool m_terminal;
    int m_shown = -1;
    QString m_label;
};

// The services the work needs: the same as the window's, without a window.
struct Core {
    QtFileService files;
    SafeFileCopier copier;
    TagLibAudioInspector inspector;
    OriginalsStore originals{OriginalsStore::defaultRoot()};
    // Must stay the last member: members are built in the order they are declared, and this one is
    // built from the three before it.
    TrackOperations operations{copier, inspector, originals};
};

// Runs one operation with the progress line; `failureText` words a failure.
int runOperation(const QString& label, const QString& successText,
                 const std::function<QString(const Result&)>& failureText,
                 const std::function<Result(JobProgress&)>& operation) {
    Result outcome;
    {
        // Lives in a block of its own so that its destructor has ended the progress line before
        // the success or failure text is printed.
        ProgressLine progress;
        progress.setLabel(label);
        outcome = RunJobWhileWaiting<Result>(
            operation,
            [&progress](std::int64_t total, std::int64_t copied) {
                return progress.show(total, copied);
            },
            [] { return Progress::Continue; });
    }
    if (!outcome.ok())
        return refuse(failureText(outcome));
    printLine(stdout, successText);
    return kSuccess;
}

// Names the tracks whose originals are kept for this game; listing uses them as the mark of a
// replaced track, restoring as the tracks to choose from.
QStringList keptNames(Core& core, const QString& gameFolder) {
    QStringList names;
    for (const KeptTrack& kept : core.originals.keptTracks(gameFolder))
        names << kept.trackName;
    return names;
}

int listTracks(Core& core, const QString& gameFolder) {
    const FileListing listing = Game::trackNames(core.files, gameFolder);
    const QStringList replaced = keptNames(core, gameFolder);
    // A tab separates the name from the mark, so a script can split the line there.
    for (const QString& name : listing.names)
        printLine(stdout, replaced.contains(name) ? name + u'\t' + Texts::kReplacedMark : name);
    // Goes to stderr to keep stdout to one track a line, and leaves the exit code at 0.
    if (listing.unlistable > 0)
        printLine(stderr, Texts::unlistableNames(listing.unlistable));
    return kSuccess;
}

int replaceTrack(Core& core, const QString& gameFolder, const QString& trackName,
                 const QString& source) {
    const std::optional<QString> found =
        Game::findTrack(Game::trackNames(core.files, gameFolder).names, trackName);
    if (!found)
        return refuse(Texts::noSuchTrack(trackName));
    // Uses the name findTrack returned, not the one typed, from here on.
    const GameTrack track{gameFolder, Game::musicFolderPath(core.files, gameFolder), *found};
    // A relative path is resolved against the current directory here, before the job starts.
    const QString sourcePath = QFileInfo(source).absoluteFilePath();
    return runOperation(
        Texts::replacingLabel(track.name), Texts::kReplaced, Texts::replaceFailure,
        [&](JobProgress& job) { return core.operations.replace(track, sourcePath, job); });
}

int restoreTrack(Core& core, const QString& gameFolder, const QString& trackName) {
    // Searches the kept originals, not the game folder's listing as replaceTrack does, so a track
    // without a kept original is refused before any job starts.
    const std::optional<QString> found = Game::findTrack(keptNames(core, gameFolder), trackName);
    if (!found)
        return refuse(Texts::nothingKeptFor(trackName));
    const GameTrack track{gameFolder, Game::musicFolderPath(core.files, gameFolder), *found};
    return runOperation(Texts::restoringLabel(track.name), Texts::kRestored, Texts::restoreFailure,
                        [&](JobProgress& job) { return core.operations.restore(track, job); });
}

// Looks up no names first: what there is to restore is left to the operation, and its result
// decides the exit code.
int restoreAllTracks(Core& core, const QString& gameFolder) {
    const QString musicFolder = Game::musicFolderPath(core.files, gameFolder);
    return runOperation(
        Texts::kRestoringAllLabel, Texts::kRestored, Texts::restoreFailure,
        [&](JobProgress& job) { return core.operations.restoreAll(gameFolder, musicFolder, job); });
}
} // namespace

bool WantsCommandLine(int argc, char** /*argv*/) {
    // argc counts the program's own name, so a plain start gives 1 and opens the window, while any
    // argument, even an unknown one, gives 2 or more.
    return argc > 1;
}

int RunCommandLine(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ConfigureApplication(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("替换游戏Orvendel的背景音乐,并保存原始音乐以便还原。\n"
                       "不带参数启动时打开窗口。"));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption game(QStringLiteral("game"),
                                  QStringLiteral("游戏目录（含soul.exe的文件夹）。"),
                                  QStringLiteral("DIR"));
    const QCommandLineOption list(QStringLiteral("list"),
                                  QStringLiteral("列出游戏的音乐,已替换的后面标“已替换”。"));
    const QCommandLineOption replace(QStringLiteral("replace"),
                                     QStringLiteral("要替换的音乐的文件名。"),
                                     QStringLiteral("TRACK"));
    const QCommandLineOption with(QStringLiteral("with"),
                                  QStringLiteral("换上的MP3文件（与 --replace 一起用）。"),
                                  QStringLiteral("FILE"));
    const QCommandLineOption restore(QStringLiteral("restore"),
                                     QStringLiteral("还原这首音乐的原始音乐。"),
                                     QStringLiteral("TRACK"));
    const QCommandLineOption restoreAll(QStringLiteral("restore-all"),
                                        QStringLiteral("还原这个游戏全部的原始音乐。"));
    parser.addOptions({game, list, replace, with, restore, restoreAll});

    // parse() reports an error back, where process() would end the program itself; this way the
    // hint is added and the exit code is 2.
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    // showHelp and showVersion end the process, so neither needs a return. They come before the
    // other checks so that --help works without --game or an action.
    if (parser.isSet(helpOption))
        parser.showHelp(kSuccess);
    if (parser.isSet(versionOption))
        parser.showVersion();
    if (!parser.positionalArguments().isEmpty())
        return usageError(
            QStringLiteral("多余的参数：%1").arg(parser.positionalArguments().join(u' ')));

    // Counts the different actions given: --list with --restore makes 2 and no action makes 0,
    // both refused. Repeating --list still counts once.
    const int actions = int(parser.isSet(list)) + int(parser.isSet(replace)) +
                        int(parser.isSet(restore)) + int(parser.isSet(restoreAll));
    if (actions != 1)
        return usageError(QStringLiteral(
            "请在 --list、--replace、--restore 和 --restore-all 中选一个,且只选一个。"));
    // Catches either option without the other, for example --list together with --with.
    if (parser.isSet(replace) != parser.isSet(with))
        return usageError(QStringLiteral("--replace 和 --with 要一起用。"));
    if (!parser.isSet(game))
        return usageError(QStringLiteral("请用 --game 指定游戏目录。"));

    // The game folder as the window accepts it: it must hold the game, and
    // tracks are joined to it with a separator at its end.
    Core core;
    QString gameFolder;
    // gameFolder is filled in by this call and used only once it succeeds. A failure exits with 1,
    // not 2, because the command itself was well formed.
    if (const Result accepted = Game::acceptFolder(core.files, parser.value(game), gameFolder);
        !accepted.ok())
        return refuse(Texts::reason(accepted));

    if (parser.isSet(list))
        return listTracks(core, gameFolder);
    if (parser.isSet(replace))
        return replaceTrack(core, gameFolder, parser.value(replace), parser.value(with));
    if (parser.isSet(restore))
        return restoreTrack(core, gameFolder, parser.value(restore));
    // Exactly one action is set by now, so what remains is --restore-all.
    return restoreAllTracks(core, gameFolder);
}
