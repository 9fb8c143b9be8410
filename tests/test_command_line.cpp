// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The command line, run as its own process on real folders, the way a script
// or a Steam launch option runs it: no display, exit codes and texts checked.
#include "core/FileDigest.h"
#include "core/Loudness.h"
#include "core/MusicPack.h"
#include "core/SongEditStore.h"
#include "core/SongFitting.h"
#include "platform/SongDecoder.h"
#include "platform/ZipArchive.h"
#include "session/DesktopEntry.h"
#include "session/Texts.h"
#include "support/EncodedSignal.h"
#include "support/GameFixture.h"
#include "support/LoopingSong.h"
#include "support/MountedVolume.h"

#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtTest>

#include <filesystem>
#include <vector>

#ifndef Q_OS_WIN
#include <csignal>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {
const QString kProgram = QStringLiteral(TESSAROON_PROGRAM);
// A text file named .mp3: no MP3, and, where the build reads other formats,
// no format FFmpeg knows either.
QString notMusic(bool otherFormats = SongDecoder::available()) {
    return otherFormats
               ? QStringLiteral("所选的文件不是有效的MP3音乐，也不是能读的其他格式的音乐。")
               : QStringLiteral("所选的文件不是有效的MP3音乐。");
}
// The sentence, then what FFmpeg said on a line of its own.
QString notMp3Refusal() {
    return QStringLiteral("替换失败：") + notMusic() + QStringLiteral("原来的音乐没有改动。\n") +
           (SongDecoder::available()
                ? Texts::kDetailLabel + QStringLiteral("no audio format known in it\n")
                : QString());
}

struct Run {
    int code = -1;
    QString out;
    QString err;
};
} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void commands_data();
    void commands();
    void progressShowsOnATerminalOnly();
    void helpAndVersionNeedNoDisplay();
    void restoreAfterAGameUpdateKeepsTheUpdate();
    void damagedRecordIsReportedByEveryCommand();
    void movedGameKeepsItsOriginals();
    void nameDifferingOnlyInCaseIsRefused();
    void relativeDataFolderIsIgnored();
    void fullDataDiskRefusesAndKeepsTheRecord();
    void unreadableSongIsNamedAsSuch();
    void reapplyAfterAGameUpdate();
    void loudnessIsMeasuredAndMatched();
    void aSongsLoopIsFoundAndWritten();
    void theEditKeptForASongIsWrittenUnlessSaidOtherwise_data();
    void theEditKeptForASongIsWrittenUnlessSaidOtherwise();
    void probeSaysWhatEachFileHolds();
    void refusalsSpeakOneLanguage_data();
    void refusalsSpeakOneLanguage();
    void aLinkedTrackIsRestoredToTheSameBytes_data();
    void aLinkedTrackIsRestoredToTheSameBytes();
    void aStopSignalEndsTheWorkAndItsFiles_data();
    void aStopSignalEndsTheWorkAndItsFiles();
    void filesOfAnEndedRunAreRemovedAtTheNextStart();
    void aLargeFileOfNoMusicIsRefusedInLittleMemory_data();
    void aLargeFileOfNoMusicIsRefusedInLittleMemory();
    void songsAreFittedToTheTracksFormat_data();
    void songsAreFittedToTheTracksFormat();
    void fittingRefusesDamagedSongsAndHoldsBackClippingGain();
    void storeLosesNothing_data();
    void storeLosesNothing();
    void twoRestoreAllsAtOnceBothSucceed();
    void recordIsNeverHalfWritten();
    void menuEntryPointsAtTheProgramWhereItIs();
    void menuEntryQuotesItsPath_data();
    void menuEntryQuotesItsPath();
    void oneGameOnEveryDisk_data();
    void oneGameOnEveryDisk();
    void anEditKeepingSizeAndTimeIsKeptFirst();
    void aTrackRenamedInLetterCaseKeepsItsMark_data();
    void aTrackRenamedInLetterCaseKeepsItsMark();
    void reapplyNamesATrackItCannotRead();
    void aMappedDriveIsTheSameGame();
    void aMusicFolderPastMaxPathIsListed();

private:
    // Runs the program with `args`, where {game}, {songs} and {root} stand
    // for this test's folders.
    // Runs the program; `dataHome` replaces the test's own XDG_DATA_HOME, and
    // `folder` is where it starts.
    Run run(QStringList args, const QString& program = kProgram, const QString& dataHome = {},
            const QString& folder = {}) {
        for (QString& arg : args)
            arg.replace(QStringLiteral("{game}"), m_root->filePath(QStringLiteral("game")))
                .replace(QStringLiteral("{songs}"), m_root->filePath(QStringLiteral("songs")))
                .replace(QStringLiteral("{root}"), m_root->path());
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No display of any kind: a window or a GUI application would fail.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        const QString data =
            dataHome.isEmpty() ? m_root->filePath(QStringLiteral("data")) : dataHome;
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
#ifdef Q_OS_WIN
        // The same layout on Windows, whose data folder XDG_DATA_HOME does not move.
        env.insert(QStringLiteral("TESSAROON_DATA_DIR"), data + QStringLiteral("/tessaroon"));
#endif
        process.setProcessEnvironment(env);
        if (!folder.isEmpty())
            process.setWorkingDirectory(folder);
        process.start(program, args);
        if (!process.waitForFinished(60000))
            return {};
        // Lines end as the system's text files do; the tests compare lines.
        const auto lines = [](const QByteArray& bytes) {
            return QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        };
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                lines(process.readAllStandardOutput()), lines(process.readAllStandardError())};
    }
#ifndef Q_OS_WIN
    // The most memory the program took at once running `args`, in KiB; -1
    // when it could not be started or did not end by itself.
    qint64 peakKibOf(const QStringList& args) const {
        QByteArrayList words{QByteArray(TESSAROON_PROGRAM)};
        for (const QString& arg : args)
            words << arg.toUtf8();
        std::vector<char*> argv;
        for (QByteArray& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        const QByteArray data =
            "XDG_DATA_HOME=" + m_root->filePath(QStringLiteral("data")).toUtf8();
        QByteArrayList environment{data};
        for (const QString& entry : QProcess::systemEnvironment())
            if (!entry.startsWith(QStringLiteral("DISPLAY=")) &&
                !entry.startsWith(QStringLiteral("XDG_DATA_HOME=")))
                environment << entry.toUtf8();
        std::vector<char*> envp;
        for (QByteArray& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        pid_t child = -1;
        if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
            return -1;
        int status = 0;
        rusage used{};
        if (::wait4(child, &status, 0, &used) != child || !WIFEXITED(status))
            return -1;
        return used.ru_maxrss;
    }
#endif
    // A game at `folder` (below a volume's root or anywhere) with town.mp3
    // holding the original and battle.mp3 another track; its folder,
    // without a separator at the end.
    QString makeGameAt(const QString& folder) {
        writeFile(folder + QStringLiteral("/soul.exe"), "MZ");
        writeFile(folder + QStringLiteral("/music/town.mp3"), m_original);
        writeFile(folder + QStringLiteral("/music/battle.mp3"), mp3Bytes(21000, 'a'));
        return folder;
    }
    QStringList records() const {
        return filesUnder(m_root->filePath(QStringLiteral("data/tessaroon/originals/games")));
    }
    QString battle() const {
        return m_root->filePath(QStringLiteral("game/Music/battle.mp3"));
    }

    std::unique_ptr<QTemporaryDir> m_root;
    QByteArray m_original;
    QByteArray m_replacement;
};

// A game with two tracks, a folder of songs, and a folder that is no game.
void CommandLineTest::init() {
    m_root = std::make_unique<QTemporaryDir>();
    m_original = mp3Bytes(0);
    m_replacement = mp3Bytes(30000, 'r');
    QVERIFY(writeFile(m_root->filePath(QStringLiteral("game/Soul.exe")), "MZ"));
    QVERIFY(writeFile(battle(), m_original));
    QVERIFY(writeFile(m_root->filePath(QStringLiteral("game/Music/Town.MP3")), mp3Bytes(20000)));
    QVERIFY(writeFile(m_root->filePath(QStringLiteral("songs/boss.mp3")), m_replacement));
    QVERIFY(writeFile(m_root->filePath(QStringLiteral("songs/big.mp3")),
                      mp3Bytes(5 * 1024 * 1024, 'b')));
    QVERIFY(writeFile(m_root->filePath(QStringLiteral("songs/notes.mp3")), "not music at all"));
    QVERIFY(QDir(m_root->path()).mkpath(QStringLiteral("notgame")));
}

void CommandLineTest::commands_data() {
    QTest::addColumn<QList<QStringList>>("before"); // run first, each must succeed
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");         // exact, or a part of it when it starts with "…"
    QTest::addColumn<QString>("err");         // the same
    QTest::addColumn<QString>("battleAfter"); // "original" or "replacement"

    const QStringList game{QStringLiteral("--game"), QStringLiteral("{game}")};
    const QStringList replaceBattle =
        game + QStringList{QStringLiteral("--replace"), QStringLiteral("battle.mp3"),
                           QStringLiteral("--with"), QStringLiteral("{songs}/boss.mp3")};
    const QStringList replaceTown =
        game + QStringList{QStringLiteral("--replace"), QStringLiteral("Town.MP3"),
                           QStringLiteral("--with"), QStringLiteral("{songs}/boss.mp3")};
    const QString original = QStringLiteral("original");
    const QString replacement = QStringLiteral("replacement");
    auto with = [&game](QStringList more) { return game + more; };

    QTest::newRow("list") << QList<QStringList>{} << with({QStringLiteral("--list")}) << 0
                          << QStringLiteral("battle.mp3\nTown.MP3\n") << QString() << original;
    QTest::newRow("list marks replaced tracks")
        << QList<QStringList>{replaceBattle} << with({QStringLiteral("--list")}) << 0
        << QStringLiteral("battle.mp3\t已替换\nTown.MP3\n")
        << QStringLiteral("…保存的原始音乐和替换共占用 0.1 MB") << replacement;
    QTest::newRow("replace") << QList<QStringList>{} << replaceBattle << 0
                             << QStringLiteral("替换成功\n") << QString() << replacement;
    QTest::newRow("replace names the track in any case")
        << QList<QStringList>{}
        << with({QStringLiteral("--replace"), QStringLiteral("BATTLE.MP3"),
                 QStringLiteral("--with"), QStringLiteral("{songs}/boss.mp3")})
        << 0 << QStringLiteral("替换成功\n") << QString() << replacement;
    QTest::newRow("large replacement, no terminal, no progress")
        << QList<QStringList>{}
        << with({QStringLiteral("--replace"), QStringLiteral("battle.mp3"),
                 QStringLiteral("--with"), QStringLiteral("{songs}/big.mp3")})
        << 0 << QStringLiteral("替换成功\n") << QString() << QStringLiteral("big");
    QTest::newRow("restore") << QList<QStringList>{replaceBattle}
                             << with({QStringLiteral("--restore"), QStringLiteral("battle.mp3")})
                             << 0 << QStringLiteral("已还原原始音乐\n") << QString() << original;
    QTest::newRow("restore-all") << QList<QStringList>{replaceBattle, replaceTown}
                                 << with({QStringLiteral("--restore-all")}) << 0
                                 << QStringLiteral("已还原原始音乐\n") << QString() << original;
    QTest::newRow("restore with nothing kept")
        << QList<QStringList>{} << with({QStringLiteral("--restore"), QStringLiteral("battle.mp3")})
        << 1 << QString() << QStringLiteral("这首音乐没有保存的原始音乐,无需还原：battle.mp3\n")
        << original;
    QTest::newRow("missing track")
        << QList<QStringList>{}
        << with({QStringLiteral("--replace"), QStringLiteral("none.mp3"), QStringLiteral("--with"),
                 QStringLiteral("{songs}/boss.mp3")})
        << 1 << QString() << QStringLiteral("游戏的music文件夹里没有这首音乐：none.mp3\n")
        << original;
    QTest::newRow("track outside the music folder")
        << QList<QStringList>{}
        << with({QStringLiteral("--replace"), QStringLiteral("../Soul.exe"),
                 QStringLiteral("--with"), QStringLiteral("{songs}/boss.mp3")})
        << 1 << QString() << QStringLiteral("游戏的music文件夹里没有这首音乐：../Soul.exe\n")
        << original;
    QTest::newRow("not a game folder")
        << QList<QStringList>{}
        << QStringList{QStringLiteral("--game"), QStringLiteral("{root}/notgame"),
                       QStringLiteral("--list")}
        << 1 << QString() << QStringLiteral("游戏目录错误！\n") << original;
    // As in the window: only an empty folder is "empty"; anything else that
    // does not hold the game is the wrong folder.
    QTest::newRow("game folder missing")
        << QList<QStringList>{}
        << QStringList{QStringLiteral("--game"), QStringLiteral("{root}/nowhere"),
                       QStringLiteral("--list")}
        << 1 << QString() << QStringLiteral("游戏目录错误！\n") << original;
    QTest::newRow("game folder empty")
        << QList<QStringList>{} << QStringList{QStringLiteral("--game="), QStringLiteral("--list")}
        << 1 << QString() << QStringLiteral("游戏目录不正确或者为空！\n") << original;
    QTest::newRow("source not audio")
        << QList<QStringList>{}
        << with({QStringLiteral("--replace"), QStringLiteral("battle.mp3"),
                 QStringLiteral("--with"), QStringLiteral("{songs}/notes.mp3")})
        << 1 << QString() << notMp3Refusal() << original;
    QTest::newRow("source is the track")
        << QList<QStringList>{}
        << with({QStringLiteral("--replace"), QStringLiteral("battle.mp3"),
                 QStringLiteral("--with"), QStringLiteral("{game}/Music/battle.mp3")})
        << 1 << QString()
        << QStringLiteral("所选的MP3就是要替换的这首音乐本身,不用替换。音乐没有改动。\n")
        << original;
    // A pool's options go with --pool, its files after --add, one way at a time.
    const QStringList poolBattle =
        game + QStringList{QStringLiteral("--pool"), QStringLiteral("battle.mp3")};
    const QString usage = QStringLiteral("用 --help 查看用法。\n");
    QTest::newRow("--add without --pool")
        << QList<QStringList>{} << with({QStringLiteral("--list"), QStringLiteral("--add")}) << 2
        << QString() << Texts::kAddWithoutPool + usage << original;
    QTest::newRow("--remove without --pool")
        << QList<QStringList>{}
        << with({QStringLiteral("--list"), QStringLiteral("--remove"), QStringLiteral("1")}) << 2
        << QString() << Texts::kRemoveWithoutPool + usage << original;
    QTest::newRow("--add without files")
        << QList<QStringList>{} << (poolBattle + QStringList{QStringLiteral("--add")}) << 2
        << QString() << Texts::kAddWithoutFiles + usage << original;
    QTest::newRow("files without --add")
        << QList<QStringList>{} << (poolBattle + QStringList{QStringLiteral("{songs}/boss.mp3")})
        << 2 << QString() << QStringLiteral("…多余的参数") << original;
    QTest::newRow("--add with --remove")
        << QList<QStringList>{}
        << (poolBattle + QStringList{QStringLiteral("--add"), QStringLiteral("{songs}/boss.mp3"),
                                     QStringLiteral("--remove"), QStringLiteral("1")})
        << 2 << QString() << Texts::kPoolOneWay + usage << original;
    QTest::newRow("--add takes the edit options")
        << QList<QStringList>{}
        << (poolBattle + QStringList{QStringLiteral("--add"), QStringLiteral("{songs}/boss.mp3"),
                                     QStringLiteral("--trim"), QStringLiteral("4-3.5")})
        << 2 << QString() << QStringLiteral("--trim 的值不对：4-3.5。") + usage << original;
    QTest::newRow("--add refuses what is no music")
        << QList<QStringList>{}
        << (poolBattle + QStringList{QStringLiteral("--add"), QStringLiteral("{songs}/notes.mp3")})
        << 1 << QString() << QStringLiteral("…notes.mp3") << original;
    QTest::newRow("a pool added, listed")
        << QList<QStringList>{poolBattle + QStringList{QStringLiteral("--add"),
                                                       QStringLiteral("{songs}/boss.mp3"),
                                                       QStringLiteral("--fade-in"),
                                                       QStringLiteral("2")}}
        << (poolBattle + QStringList{QStringLiteral("--list")}) << 0
        << QStringLiteral("…\t淡入 2 秒\n") << QString() << original;
    QTest::newRow("a track without a pool")
        << QList<QStringList>{} << poolBattle << 1 << QString()
        << Texts::reason(Result(Failure::NoPool)) + u'\n' << original;
    QTest::newRow("a shuffle without pools")
        << QList<QStringList>{} << with({QStringLiteral("--shuffle")}) << 1 << QString()
        << Texts::kNoPools + u'\n' << original;
    QTest::newRow("a shuffle of one pool")
        << QList<QStringList>{poolBattle + QStringList{QStringLiteral("--add"),
                                                       QStringLiteral("{songs}/boss.mp3")}}
        << with({QStringLiteral("--shuffle")}) << 0
        << Texts::shuffledLine(QStringLiteral("battle.mp3"), QStringLiteral("boss.mp3")) + u'\n'
        << QString() << replacement;
    QTest::newRow("unknown option") << QList<QStringList>{} << with({QStringLiteral("--bogus")})
                                    << 2 << QString() << QStringLiteral("…bogus") << original;
    QTest::newRow("--replace without --with")
        << QList<QStringList>{} << with({QStringLiteral("--replace"), QStringLiteral("battle.mp3")})
        << 2 << QString() << QStringLiteral("--replace 和 --with 要一起用。用 --help 查看用法。\n")
        << original;
    // Times a user writes wrong are named, and nothing is written.
    for (const auto& [option, value] :
         {std::pair{QStringLiteral("trim"), QStringLiteral("4-3.5")},
          std::pair{QStringLiteral("trim"), QStringLiteral("1:75-2:00")},
          std::pair{QStringLiteral("trim"), QStringLiteral("0-0.5")},
          std::pair{QStringLiteral("fade-in"), QStringLiteral("-1")},
          std::pair{QStringLiteral("fade-out"), QStringLiteral("61")},
          std::pair{QStringLiteral("loop"), QStringLiteral("3-3.2")}})
        QTest::addRow("--%s %s", qPrintable(option), qPrintable(value))
            << QList<QStringList>{}
            << (replaceBattle + QStringList{QStringLiteral("--") + option, value}) << 2 << QString()
            << QStringLiteral("--%1 的值不对：%2。用 --help 查看用法。\n").arg(option, value)
            << original;
    // What an edit cannot do at once is said before anything is written.
    const std::vector<std::pair<QStringList, QString>> misused{
        {{QStringLiteral("--loop"), QStringLiteral("2-6"), QStringLiteral("--trim"),
          QStringLiteral("1-7")},
         Texts::kLoopWithTrim},
        {{QStringLiteral("--fill-length"), QStringLiteral("--fade-out"), QStringLiteral("2")},
         Texts::kFillWithFades},
        {{QStringLiteral("--crossfade"), QStringLiteral("20")}, Texts::kCrossfadeWithoutLoop},
        {{QStringLiteral("--cut-to-length"), QStringLiteral("--fill-length")},
         Texts::kCutWithFillOrLoop},
        {{QStringLiteral("--cut-to-length"), QStringLiteral("--loop"), QStringLiteral("2-6")},
         Texts::kCutWithFillOrLoop},
        {{QStringLiteral("--loop"), QStringLiteral("2-6"), QStringLiteral("--crossfade"),
          QStringLiteral("2500")},
         QStringLiteral("--crossfade 的值不对：2500。")},
    };
    for (const auto& [more, err] : misused)
        QTest::addRow("%s", qPrintable(more.join(u' ')))
            << QList<QStringList>{} << (replaceBattle + more) << 2 << QString()
            << (err + Texts::kUsageHint + u'\n') << original;
    QTest::newRow("--trim without --replace")
        << QList<QStringList>{}
        << with({QStringLiteral("--list"), QStringLiteral("--trim"), QStringLiteral("1-3")}) << 2
        << QString()
        << QStringLiteral("--trim 要和 --replace 或 --add 一起用。用 --help 查看用法。\n")
        << original;
    QTest::newRow("restore-all with nothing kept")
        << QList<QStringList>{} << with({QStringLiteral("--restore-all")}) << 0
        << QStringLiteral("这个游戏没有需要还原的音乐。\n") << QString() << original;
    QTest::newRow("forget keeps the track as it is")
        << QList<QStringList>{replaceBattle}
        << with({QStringLiteral("--forget"), QStringLiteral("battle.mp3")}) << 0
        << QStringLiteral("已丢弃保存的原始音乐。\n") << QString() << replacement;
    QTest::newRow("single-dash long options")
        << QList<QStringList>{}
        << QStringList{QStringLiteral("-game"), QStringLiteral("{game}"), QStringLiteral("-list")}
        << 0 << QStringLiteral("battle.mp3\nTown.MP3\n") << QString() << original;
    QTest::newRow("an option twice")
        << QList<QStringList>{}
        << with({QStringLiteral("--replace"), QStringLiteral("battle.mp3"),
                 QStringLiteral("--replace"), QStringLiteral("Town.MP3"), QStringLiteral("--with"),
                 QStringLiteral("{songs}/boss.mp3")})
        << 2 << QString() << QStringLiteral("…--replace 只能用一次") << original;
    QTest::newRow("a flag twice") << QList<QStringList>{}
                                  << with({QStringLiteral("--list"), QStringLiteral("--list")}) << 2
                                  << QString() << QStringLiteral("…--list 只能用一次") << original;
    QTest::newRow("--version twice")
        << QList<QStringList>{} << QStringList{QStringLiteral("--version"), QStringLiteral("-v")}
        << 2 << QString() << QStringLiteral("…--version 只能用一次") << original;
    QTest::newRow("--help twice") << QList<QStringList>{}
                                  << QStringList{QStringLiteral("--help"), QStringLiteral("--help")}
                                  << 2 << QString() << QStringLiteral("…--help 只能用一次")
                                  << original;
#ifdef Q_OS_WIN
    // Windows has an installer, and no menu entry of this program's own.
    QTest::newRow("no menu entry on Windows")
        << QList<QStringList>{} << QStringList{QStringLiteral("--install-desktop-entry")} << 2
        << QString() << QStringLiteral("…install-desktop-entry") << original;
#endif
    QTest::newRow("no action") << QList<QStringList>{} << game << 2 << QString()
                               << QStringLiteral("…--restore-all") << original;
    // What goes with an action is refused without it, each with its own words.
    QTest::newRow("two actions") << QList<QStringList>{}
                                 << with({QStringLiteral("--list"), QStringLiteral("--reapply")})
                                 << 2 << QString() << QStringLiteral("…中选一个，且只选一个")
                                 << original;
    QTest::newRow("--with without --replace")
        << QList<QStringList>{}
        << with({QStringLiteral("--list"), QStringLiteral("--with"),
                 QStringLiteral("{songs}/boss.mp3")})
        << 2 << QString() << QStringLiteral("--replace 和 --with 要一起用。用 --help 查看用法。\n")
        << original;
    QTest::newRow("--title without --save-pack")
        << QList<QStringList>{}
        << with({QStringLiteral("--list"), QStringLiteral("--title"), QStringLiteral("x")}) << 2
        << QString() << QStringLiteral("--title 要和 --save-pack 一起用。用 --help 查看用法。\n")
        << original;
    QTest::newRow("--overwrite without a restore")
        << QList<QStringList>{} << with({QStringLiteral("--list"), QStringLiteral("--overwrite")})
        << 2 << QString() << QStringLiteral("…--overwrite") << original;
    QTest::newRow("--loudness with a game")
        << QList<QStringList>{}
        << with({QStringLiteral("--loudness"), QStringLiteral("{songs}/boss.mp3")}) << 2
        << QString() << QStringLiteral("多余的参数：--game。用 --help 查看用法。\n") << original;
    QTest::newRow("--probe without files")
        << QList<QStringList>{} << QStringList{QStringLiteral("--probe")} << 2 << QString()
        << QStringLiteral("…--probe") << original;
    QTest::newRow("no game") << QList<QStringList>{} << QStringList{QStringLiteral("--list")} << 2
                             << QString() << QStringLiteral("…--game") << original;
}

void CommandLineTest::commands() {
    QFETCH(QList<QStringList>, before);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QString, battleAfter);

    for (const QStringList& first : before) {
        const Run done = run(first);
        QVERIFY2(done.code == 0, qPrintable(done.err));
    }
    const Run result = run(args);
    if (out.startsWith(u'…'))
        QVERIFY2(result.out.contains(out.mid(1)), qPrintable(result.out));
    else
        QCOMPARE(result.out, out);
    if (err.startsWith(u'…'))
        QVERIFY2(result.err.contains(err.mid(1)), qPrintable(result.err));
    else
        QCOMPARE(result.err, err);
    QCOMPARE(result.code, code);

    const QByteArray expected = battleAfter == QStringLiteral("original") ? m_original
                                : battleAfter == QStringLiteral("replacement")
                                    ? m_replacement
                                    : mp3Bytes(5 * 1024 * 1024, 'b');
    QVERIFY(readFile(battle()) == expected);
    // Nothing but the tracks is ever left in the music folder.
    QCOMPARE(QDir(m_root->filePath(QStringLiteral("game/Music")))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDir::Name | QDir::IgnoreCase),
             (QStringList{QStringLiteral("battle.mp3"), QStringLiteral("Town.MP3")}));
}

// `script` gives the program a terminal, as an interactive shell would.
void CommandLineTest::progressShowsOnATerminalOnly() {
#ifdef Q_OS_WIN
    QSKIP("no terminal to start the program in from inside Wine (script(1) is a Linux tool)");
#endif
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        QSKIP("script(1) is not installed");
    const QString command =
        QStringLiteral("'%1' --game '{game}' --replace battle.mp3 --with '{songs}/big.mp3'")
            .arg(kProgram);
    const Run result = run({QStringLiteral("-qec"), command, QStringLiteral("/dev/null")}, script);
    QCOMPARE(result.code, 0);
    QVERIFY2(result.out.contains(QStringLiteral("正在替换 battle.mp3 100%")),
             qPrintable(result.out));
    QVERIFY(result.out.contains(QStringLiteral("替换成功")));
    QVERIFY(readFile(battle()) == mp3Bytes(5 * 1024 * 1024, 'b'));
}

void CommandLineTest::helpAndVersionNeedNoDisplay() {
    const Run version = run({QStringLiteral("--version")});
    QCOMPARE(version.code, 0);
    QVERIFY2(version.out.startsWith(QStringLiteral("tessaroon ")), qPrintable(version.out));
    const Run help = run({QStringLiteral("--help")});
    QCOMPARE(help.code, 0);
    for (const char* option : {"--game", "--list", "--replace", "--with", "--restore",
                               "--restore-all", "--forget", "退出码"})
        QVERIFY2(help.out.contains(QString::fromUtf8(option)), option);
    // Only what works is offered, in Chinese punctuation, with files only for
    // --loudness.
    QVERIFY(!help.out.contains(QStringLiteral("--help-all")));
    QVERIFY2(!help.out.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}）],"))),
             qPrintable(help.out));
    QVERIFY2(help.out.contains(QStringLiteral("[--loudness|--probe|--find-loop FILE...]")),
             qPrintable(help.out));
    const Run stray = run({QStringLiteral("--list"), QStringLiteral("stray")});
    QCOMPARE(stray.code, 2);
    QCOMPARE(stray.err, QStringLiteral("多余的参数：stray。用 --help 查看用法。\n"));
#ifndef Q_OS_WIN
    // The window without a display, or a program built without the window:
    // told so, in the program's words, and pointed at the command line.
    const Run window = run({});
    QCOMPARE(window.code, 1);
#ifdef TESSAROON_HAS_WINDOW
    const QString why = QStringLiteral("没有显示器");
#else
    const QString why = QStringLiteral("没有窗口的版本");
#endif
    QVERIFY2(window.err.contains(why) && window.err.contains(QStringLiteral("--help")) &&
                 !window.err.contains(QStringLiteral("einstall")),
             qPrintable(window.err));
#endif
}

// A game update (or another program) after a replacement: the track holds
// bytes nobody kept. It is marked, and a restore refuses to write over them
// and loses nothing; told to (--overwrite), it keeps them first, as an older
// version that stays until the track is forgotten.
void CommandLineTest::restoreAfterAGameUpdateKeepsTheUpdate() {
    const QStringList game{QStringLiteral("--game"), QStringLiteral("{game}")};
    const QString objects = m_root->filePath(QStringLiteral("data/tessaroon/originals/objects"));
    QCOMPARE(run(game + QStringList{QStringLiteral("--replace"), QStringLiteral("battle.mp3"),
                                    QStringLiteral("--with"), QStringLiteral("{songs}/boss.mp3")})
                 .code,
             0);
    const QByteArray update = mp3Bytes(23456, 'u');
    QVERIFY(writeFile(battle(), update));
    const Run listed = run(game + QStringList{QStringLiteral("--list")});
    QCOMPARE(listed.out, QStringLiteral("battle.mp3\t替换已被覆盖\nTown.MP3\n"));
    const Run refused =
        run(game + QStringList{QStringLiteral("--restore"), QStringLiteral("battle.mp3")});
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("替换以后被改动过了")), qPrintable(refused.err));
    QVERIFY2(refused.err.contains(QStringLiteral("--overwrite")), qPrintable(refused.err));
    QVERIFY(readFile(battle()) == update);
    QCOMPARE(filesUnder(objects).size(), 2); // the original and the replacement

    const Run restored =
        run(game + QStringList{QStringLiteral("--restore"), QStringLiteral("battle.mp3"),
                               QStringLiteral("--overwrite")});
    QCOMPARE(restored.code, 0);
    QCOMPARE(restored.out, QStringLiteral("已还原原始音乐\n"));
    QVERIFY(readFile(battle()) == m_original);
    const QStringList kept = filesUnder(objects);
    QCOMPARE(kept.size(), 1);
    QVERIFY(readFile(kept[0]) == update);
    QCOMPARE(run(game + QStringList{QStringLiteral("--list")}).out,
             QStringLiteral("battle.mp3\nTown.MP3\n"));
    QCOMPARE(run(game + QStringList{QStringLiteral("--forget"), QStringLiteral("battle.mp3")}).code,
             0);
    QCOMPARE(filesUnder(objects), QStringList{});
    QVERIFY(readFile(battle()) == m_original);
}

// Every command that reads the record says it is damaged, names it, and
// fails; none takes it for an empty one.
void CommandLineTest::damagedRecordIsReportedByEveryCommand() {
    const QStringList game{QStringLiteral("--game"), QStringLiteral("{game}")};
    QCOMPARE(run(game + QStringList{QStringLiteral("--replace"), QStringLiteral("battle.mp3"),
                                    QStringLiteral("--with"), QStringLiteral("{songs}/boss.mp3")})
                 .code,
             0);
    const QStringList records =
        filesUnder(m_root->filePath(QStringLiteral("data/tessaroon/originals/games")));
    QCOMPARE(records.size(), 1);
    for (const QByteArray& damage :
         {QByteArray("garbage"), QByteArray("{\"tracks\": {"), QByteArray()}) {
        QVERIFY(writeFile(records[0], damage));
        for (const QStringList& args :
             {QStringList{QStringLiteral("--list")},
              QStringList{QStringLiteral("--restore"), QStringLiteral("battle.mp3")},
              QStringList{QStringLiteral("--restore-all")}}) {
            const Run result = run(game + args);
            QCOMPARE(result.code, 1);
            QVERIFY2(result.err.contains(QStringLiteral("原始音乐的记录已损坏")) &&
                         result.err.contains(QDir::toNativeSeparators(records[0])),
                     qPrintable(result.err));
            QCOMPARE(result.out, QString());
        }
    }
    QVERIFY(readFile(battle()) == m_replacement);
}

// A game folder moved (or renamed) after a replacement: the record of the
// old folder is taken over, the user is told, and the original comes back.
void CommandLineTest::movedGameKeepsItsOriginals() {
    QCOMPARE(run({QStringLiteral("--game"), QStringLiteral("{game}"), QStringLiteral("--replace"),
                  QStringLiteral("battle.mp3"), QStringLiteral("--with"),
                  QStringLiteral("{songs}/boss.mp3")})
                 .code,
             0);
    QVERIFY(QDir(m_root->path()).rename(QStringLiteral("game"), QStringLiteral("moved")));
    const QStringList moved{QStringLiteral("--game"), QStringLiteral("{root}/moved")};
    const Run listed = run(moved + QStringList{QStringLiteral("--list")});
    QCOMPARE(listed.code, 0);
    QCOMPARE(listed.out, QStringLiteral("battle.mp3\t已替换\nTown.MP3\n"));
    QVERIFY2(listed.err.startsWith(QStringLiteral("找到了这个游戏移动之前保存的原始音乐。\n")),
             qPrintable(listed.err));
    // Told once: the record is the moved folder's now.
    QVERIFY(
        !run(moved + QStringList{QStringLiteral("--list")}).err.contains(QStringLiteral("找到了")));
    const Run restored =
        run(moved + QStringList{QStringLiteral("--restore"), QStringLiteral("battle.mp3")});
    QCOMPARE(restored.code, 0);
    QVERIFY(readFile(m_root->filePath(QStringLiteral("moved/Music/battle.mp3"))) == m_original);
}

void CommandLineTest::nameDifferingOnlyInCaseIsRefused() {
#ifdef Q_OS_WIN
    QSKIP("Windows keeps no two names that differ only in case in one folder");
#endif
    QVERIFY(writeFile(m_root->filePath(QStringLiteral("game/Music/Battle.mp3")), mp3Bytes(100)));
    const Run result = run({QStringLiteral("--game"), QStringLiteral("{game}"),
                            QStringLiteral("--replace"), QStringLiteral("BATTLE.mp3"),
                            QStringLiteral("--with"), QStringLiteral("{songs}/boss.mp3")});
    QCOMPARE(result.code, 1);
    QVERIFY2(result.err.contains(QStringLiteral("Battle.mp3")) &&
                 result.err.contains(QStringLiteral("battle.mp3")),
             qPrintable(result.err));
    QVERIFY(readFile(battle()) == m_original);
    // The exact spelling is no guess.
    QCOMPARE(run({QStringLiteral("--game"), QStringLiteral("{game}"), QStringLiteral("--replace"),
                  QStringLiteral("battle.mp3"), QStringLiteral("--with"),
                  QStringLiteral("{songs}/boss.mp3")})
                 .code,
             0);
}

// A relative XDG_DATA_HOME is ignored, as the XDG rules say: the store does
// not land in whatever folder the program was started in.
void CommandLineTest::relativeDataFolderIsIgnored() {
    QTemporaryDir start;
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    qputenv("HOME", home.path().toUtf8());
    const Run result = run({QStringLiteral("--game"), QStringLiteral("{game}"),
                            QStringLiteral("--replace"), QStringLiteral("battle.mp3"),
                            QStringLiteral("--with"), QStringLiteral("{songs}/boss.mp3")},
                           kProgram, QStringLiteral("relative/data"), start.path());
    qputenv("HOME", env.value(QStringLiteral("HOME")).toUtf8());
    QCOMPARE(result.code, 0);
    QCOMPARE(filesUnder(start.path()), QStringList{});
#ifndef Q_OS_WIN // Windows' data folder does not follow HOME.
    QVERIFY(
        !filesUnder(home.path() + QStringLiteral("/.local/share/tessaroon/originals")).isEmpty());
#endif
}

// The data folder on a small file system of its own, filled up after one
// replacement but for the pages its two lock files take: the next one fails before the
// track is touched and says so, and the record of the first is whole. The
// second track is a link, so keeping its original writes nothing but the
// record: it is the record that does not fit.
void CommandLineTest::fullDataDiskRefusesAndKeepsTheRecord() {
#ifdef Q_OS_WIN
    QSKIP("no small file system to fill can be mounted from inside Wine");
#endif
    const QString data = m_root->filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(data));
    QProcess mount;
    mount.start(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                 QStringLiteral("size=1m"), QStringLiteral("tmpfs"), data});
    if (!mount.waitForFinished() || mount.exitCode() != 0)
        QSKIP("cannot mount a small file system here (needs root)");
    auto unmount = qScopeGuard([&data] {
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), data});
    });
    const QStringList game{QStringLiteral("--game"), QStringLiteral("{game}")};
    const QStringList replaceBattle =
        game + QStringList{QStringLiteral("--replace"), QStringLiteral("battle.mp3"),
                           QStringLiteral("--with"), QStringLiteral("{songs}/boss.mp3")};
    QCOMPARE(run(replaceBattle, kProgram, data).code, 0);
    // Fill what is left, two pages short: the locks still fit, the record not.
    QFile filler(data + QStringLiteral("/filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray page(4096, 'f');
    while (filler.write(page) == page.size()) {
    }
    filler.close();
    QVERIFY(filler.resize(std::max<qint64>(0, filler.size() - 2 * 4096)));

    const QString town = m_root->filePath(QStringLiteral("game/Music/Town.MP3"));
    const QString townTarget = m_root->filePath(QStringLiteral("songs/town-original.mp3"));
    QVERIFY(QFile::rename(town, townTarget));
    QVERIFY(QFile::link(townTarget, town));
    const Run refused =
        run(game + QStringList{QStringLiteral("--replace"), QStringLiteral("Town.MP3"),
                               QStringLiteral("--with"), QStringLiteral("{songs}/boss.mp3")},
            kProgram, data);
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.startsWith(QStringLiteral("替换失败：")) &&
                 refused.err.contains(QStringLiteral("原来的音乐没有改动。")),
             qPrintable(refused.err));
    QCOMPARE(QFileInfo(town).symLinkTarget(), townTarget);

    QVERIFY(filler.remove());
    QCOMPARE(run(game + QStringList{QStringLiteral("--list")}, kProgram, data).out,
             QStringLiteral("battle.mp3\t已替换\nTown.MP3\n"));
    QCOMPARE(run(game + QStringList{QStringLiteral("--restore"), QStringLiteral("battle.mp3")},
                 kProgram, data)
                 .code,
             0);
    QVERIFY(readFile(battle()) == m_original);
}

// A song the user may not read is reported as unreadable, not as "not an
// MP3". Permission bits do not stop root, so as root the program runs as
// nobody (setpriv) with the song closed to everyone.
void CommandLineTest::unreadableSongIsNamedAsSuch() {
#ifdef Q_OS_WIN
    QSKIP("Windows file permissions are access lists, not the mode bits this test closes");
#else
    const QString song = m_root->filePath(QStringLiteral("songs/boss.mp3"));
    QVERIFY(QFile::setPermissions(song, {}));
    QStringList args{QStringLiteral("--game"),    QStringLiteral("{game}"),
                     QStringLiteral("--replace"), QStringLiteral("battle.mp3"),
                     QStringLiteral("--with"),    song};
    QString program = kProgram;
    QString dataHome;
    if (::geteuid() == 0) {
        program = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (program.isEmpty())
            QSKIP("running as root without setpriv(1)");
        args = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                           QStringLiteral("--clear-groups"), kProgram} +
               args;
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(m_root->path(), open));
        dataHome = m_root->filePath(QStringLiteral("nobody-data"));
        QVERIFY(QDir().mkpath(dataHome));
        QVERIFY(QFile::setPermissions(dataHome, open));
    }
    const Run result = run(args, program, dataHome);
    QCOMPARE(result.code, 1);
    QCOMPARE(result.err, QStringLiteral("替换失败：无法读取所选的MP3文件,它可能已被移走或删除。"
                                        "原来的音乐没有改动。\n"));
    QVERIFY(readFile(battle()) == m_original);
#endif
}

// The whole story of a game update: replace, the update writes the game's
// new version over the track, --list marks it, --reapply writes the kept
// replacement back with the user's song gone, --restore then gives the
// updated game's version, and nothing is left in the store.
void CommandLineTest::reapplyAfterAGameUpdate() {
    const QStringList game{QStringLiteral("--game"), QStringLiteral("{game}")};
    QCOMPARE(run(game + QStringList{QStringLiteral("--reapply")}).out,
             QStringLiteral("没有被游戏更新覆盖的替换。\n"));
    QCOMPARE(run(game + QStringList{QStringLiteral("--replace"), QStringLiteral("battle.mp3"),
                                    QStringLiteral("--with"), QStringLiteral("{songs}/boss.mp3")})
                 .code,
             0);
    const QByteArray update = mp3Bytes(27000, 'u');
    QVERIFY(writeFile(battle(), update));
    QVERIFY(QFile::remove(m_root->filePath(QStringLiteral("songs/boss.mp3"))));
    const Run listed = run(game + QStringList{QStringLiteral("--list")});
    QCOMPARE(listed.out, QStringLiteral("battle.mp3\t替换已被覆盖\nTown.MP3\n"));
    QVERIFY2(listed.err.startsWith(QStringLiteral("保存的原始音乐和替换共占用 ")),
             qPrintable(listed.err));

    const Run reapplied = run(game + QStringList{QStringLiteral("--reapply")});
    QCOMPARE(reapplied.code, 0);
    QCOMPARE(reapplied.out, QStringLiteral("替换成功\n"));
    QVERIFY(readFile(battle()) == m_replacement);
    QCOMPARE(run(game + QStringList{QStringLiteral("--list")}).out,
             QStringLiteral("battle.mp3\t已替换\nTown.MP3\n"));

    const Run restored =
        run(game + QStringList{QStringLiteral("--restore"), QStringLiteral("battle.mp3")});
    QCOMPARE(restored.out, QStringLiteral("已还原原始音乐\n"));
    QVERIFY(readFile(battle()) == update); // the updated game's version, not the older one
    // The older one stays until the track is forgotten.
    QCOMPARE(
        filesUnder(m_root->filePath(QStringLiteral("data/tessaroon/originals/objects"))).size(), 1);
    QCOMPARE(run(game + QStringList{QStringLiteral("--forget"), QStringLiteral("battle.mp3")}).code,
             0);
    QCOMPARE(filesUnder(m_root->filePath(QStringLiteral("data/tessaroon/originals/objects"))),
             QStringList{});
    QCOMPARE(filesUnder(m_root->filePath(QStringLiteral("data/tessaroon/originals/games"))),
             QStringList{});
}

// Any song over a 44.1 kHz stereo 128 kbit/s track: another format is always
// converted, an MP3 of another rate or layout only with --convert (else it is
// written as it is, with a warning). What is converted has the track's format,
// the song's length (LAME's tag trims what the encoder added) and loudness;
// the store keeps the converted bytes, so re-applying needs neither the song
// nor another conversion, and restoring gives the game's track back.
// A refusal is one sentence in the program's language, whatever broke: the
// words of the system or of a library (FFmpeg's, libzip's, Qt's JSON
// reader's) come after it on a line of their own, and a name with a control
// character in it is written with an escape, so no NUL cuts the line off.
void CommandLineTest::refusalsSpeakOneLanguage_data() {
    QTest::addColumn<QByteArray>("manifest"); // of a pack; "not a zip" for none
    QTest::addColumn<QString>("says");        // a part of the sentence
    const auto pack = [](const QString& title, const QString& track) {
        PackManifest manifest;
        manifest.title = title;
        PackSong song;
        song.track = track;
        song.file = QStringLiteral("songs/a.mp3");
        song.sha256 = Sha256OfBytes(mp3Bytes(30000, 'r'));
        song.size = mp3Bytes(30000, 'r').size();
        manifest.songs = {song};
        return MusicPack::encode(manifest);
    };
    QTest::newRow("no zip") << QByteArray("not a zip") << QStringLiteral("不是zip文件");
    QTest::newRow("no manifest") << QByteArray() << QStringLiteral("里面没有 pack.json");
    QTest::newRow("not JSON") << QByteArray("{\"format\": 1,") << QStringLiteral("不是 JSON 格式");
    QTest::newRow("a newer format")
        << pack(QStringLiteral("t"), QStringLiteral("battle.mp3"))
               .replace("\"format\": " + QByteArray::number(MusicPack::kVersion), "\"format\": 7")
        << QStringLiteral("更新版本的 Tessaroon 做的（格式 7）");
    QTest::newRow("a NUL in a track's name")
        << pack(QStringLiteral("t"), QStringLiteral("bat\u0000tle.mp3"))
        << QStringLiteral("“bat\\x00tle.mp3”不是一个简单的文件名");
    QTest::newRow("an escape in a track's name")
        << pack(QStringLiteral("t"), QStringLiteral("bat\u001b[31mtle.mp3"))
        << QStringLiteral("“bat\\x1b[31mtle.mp3”不是一个简单的文件名");
    QTest::newRow("a title of two lines")
        << pack(QStringLiteral("one\ntwo"), QStringLiteral("battle.mp3"))
        << QStringLiteral("名字不是一行");
}
void CommandLineTest::refusalsSpeakOneLanguage() {
    QFETCH(QByteArray, manifest);
    QFETCH(QString, says);
    const QString file = m_root->filePath(QStringLiteral("pack.zip"));
    if (manifest == "not a zip") {
        QVERIFY(writeFile(file, manifest));
    } else {
        ZipWriter zip;
        QVERIFY(zip.create(file).ok());
        if (!manifest.isEmpty())
            QVERIFY(zip.addBytes(MusicPack::kManifestName, manifest).ok());
        QVERIFY(zip.addBytes(QStringLiteral("songs/a.mp3"), mp3Bytes(30000, 'r')).ok());
        QVERIFY(zip.commit({}).ok());
    }
    const QByteArray before = readFile(battle());
    const Run refused = run(
        {QStringLiteral("--game"), QStringLiteral("{game}"), QStringLiteral("--apply-pack"), file});
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.endsWith(u'\n') && !refused.err.contains(QChar(0)),
             qPrintable(refused.err));
    const QStringList lines = refused.err.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    QVERIFY2(lines[0].contains(says), qPrintable(lines[0]));
    // The sentence: Chinese, but for the path and the names it quotes and
    // the program's own file names and formats.
    QString sentence = lines[0];
    sentence.remove(QDir::toNativeSeparators(file));
    for (const QString& word :
         {QStringLiteral("pack.json"), QStringLiteral("JSON"), QStringLiteral("Tessaroon"),
          QStringLiteral("zip"), QStringLiteral("bat\\x00tle.mp3"),
          QStringLiteral("bat\\x1b[31mtle.mp3")})
        sentence.remove(word);
    QVERIFY2(!sentence.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))),
             qPrintable(lines[0]));
    for (const QString& line : lines.mid(1))
        QVERIFY2(line.startsWith(Texts::kDetailLabel), qPrintable(line));
    QCOMPARE(readFile(battle()), before);
}

// A track that is a link comes back as the same link, whatever bytes its
// text holds: a name from an old Latin-1 system is no UTF-8.
void CommandLineTest::aLinkedTrackIsRestoredToTheSameBytes_data() {
    QTest::addColumn<QByteArray>("linkText");
    QTest::newRow("a UTF-8 name") << QByteArray("caf\xc3\xa9.mp3");
    QTest::newRow("a Latin-1 name") << QByteArray("caf\xe9.mp3");
    QTest::newRow("a Latin-1 folder, then UTF-8") << QByteArray("../M\xfasica/caf\xc3\xa9.mp3");
}
void CommandLineTest::aLinkedTrackIsRestoredToTheSameBytes() {
#ifdef Q_OS_WIN
    QSKIP("a link's text on Windows is UTF-16, which Qt holds as it is");
#else
    QFETCH(QByteArray, linkText);
    const std::filesystem::path music =
        QFileInfo(m_root->filePath(QStringLiteral("game/Music"))).filesystemFilePath();
    const std::filesystem::path target = music / std::filesystem::path(linkText.toStdString());
    std::filesystem::create_directories(target.parent_path());
    // Names Qt cannot spell, which its temporary folder could not remove.
    const auto removeNamed = qScopeGuard([&] {
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
        if (target.parent_path() != music)
            std::filesystem::remove_all(target.parent_path(), ignored);
    });
    {
        QFile file;
        std::FILE* out = std::fopen(target.c_str(), "wb");
        QVERIFY(out);
        QVERIFY(file.open(out, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        QCOMPARE(file.write(m_original), m_original.size());
    }
    const QByteArray town =
        QFile::encodeName(m_root->filePath(QStringLiteral("game/Music/Town.MP3")));
    QVERIFY(::unlink(town.constData()) == 0);
    QVERIFY(::symlink(linkText.constData(), town.constData()) == 0);
    const QStringList game{QStringLiteral("--game"), QStringLiteral("{game}")};
    QCOMPARE(run(game + QStringList{QStringLiteral("--replace"), QStringLiteral("Town.MP3"),
                                    QStringLiteral("--with"), QStringLiteral("{songs}/boss.mp3")})
                 .code,
             0);
    const Run restored =
        run(game + QStringList{QStringLiteral("--restore"), QStringLiteral("Town.MP3")});
    QCOMPARE(restored.code, 0);
    char text[4096] = {};
    const ssize_t length = ::readlink(town.constData(), text, sizeof text - 1);
    QCOMPARE(QByteArray(text, qsizetype(std::max<ssize_t>(length, 0))), linkText);
    // The file it names is as it was: the replacement went over the link.
    QFile named;
    std::FILE* in = std::fopen(target.c_str(), "rb");
    QVERIFY(in);
    QVERIFY(named.open(in, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    QCOMPARE(named.readAll(), m_original);
#endif
}

// Ctrl-C or SIGTERM while a song is converted or a pack applied: the work
// stops as 取消 stops it, the track is as it was, and nothing of the run's
// stays in the temporary folder.
void CommandLineTest::aStopSignalEndsTheWorkAndItsFiles_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("pack");
#ifndef Q_OS_WIN
    QTest::newRow("SIGTERM while converting") << int(SIGTERM) << false;
    QTest::newRow("Ctrl-C while converting") << int(SIGINT) << false;
    QTest::newRow("SIGTERM while applying a pack") << int(SIGTERM) << true;
#endif
}
void CommandLineTest::aStopSignalEndsTheWorkAndItsFiles() {
#ifdef Q_OS_WIN
    QSKIP("Windows has no signals to send; its console's events go the same way");
#else
    QFETCH(int, signal);
    QFETCH(bool, pack);
    if (!SongDecoder::available() || SongMaker::program().isEmpty())
        QSKIP("this build converts no other formats, or there is no ffmpeg to make a song");
    // Three minutes of sound: seconds of converting, wherever it runs.
    const QString song = m_root->filePath(QStringLiteral("songs/long.wav"));
    const QString made =
        SongMaker::make({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("sine=frequency=440:duration=180:sample_rate=44100"),
                         QStringLiteral("-ac"), QStringLiteral("2")},
                        song);
    QVERIFY2(made.isEmpty(), qPrintable(made));
    QStringList args{QStringLiteral("--game"), m_root->filePath(QStringLiteral("game"))};
    if (pack) {
        const QByteArray bytes = readFile(song);
        PackManifest manifest;
        manifest.title = QStringLiteral("long");
        PackSong entry;
        entry.track = QStringLiteral("Town.MP3");
        entry.file = QStringLiteral("songs/long.wav");
        entry.sha256 = Sha256OfBytes(bytes);
        entry.size = bytes.size();
        manifest.songs = {entry};
        ZipWriter zip;
        QVERIFY(zip.create(m_root->filePath(QStringLiteral("long.zip"))).ok());
        QVERIFY(zip.addBytes(MusicPack::kManifestName, MusicPack::encode(manifest)).ok());
        QVERIFY(zip.addFile(entry.file, song).ok());
        QVERIFY(zip.commit({}).ok());
        args << QStringLiteral("--apply-pack") << m_root->filePath(QStringLiteral("long.zip"));
    } else {
        args << QStringLiteral("--replace") << QStringLiteral("Town.MP3")
             << QStringLiteral("--with") << song;
    }
    const QString town = m_root->filePath(QStringLiteral("game/Music/Town.MP3"));
    const QByteArray before = readFile(town);
    const QString temporary = m_root->filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temporary));
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_root->filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("TMPDIR"), temporary);
    env.remove(QStringLiteral("DISPLAY"));
    process.setProcessEnvironment(env);
    process.start(kProgram, args);
    QVERIFY(process.waitForStarted());
    // The signal comes once the run has begun writing its temporary file.
    const QDir folder(temporary);
    const auto converting = [&] {
        for (const QFileInfo& entry :
             folder.entryInfoList({QStringLiteral("tessaroon-*")}, QDir::AllEntries))
            if (entry.isDir() ? !QDir(entry.filePath()).isEmpty() : entry.size() > 0)
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(converting() || process.state() == QProcess::NotRunning, 60000);
    QVERIFY2(process.state() == QProcess::Running, "the work ended before it could be stopped");
    QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const QString said = QString::fromUtf8(process.readAllStandardError());
    // In the words of a stop: a replacement's, or a pack's for its track.
    QVERIFY2(said.contains(pack ? QStringLiteral("停下了") : QStringLiteral("取消")),
             qPrintable(said));
    QCOMPARE(readFile(town), before);
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), {});
#endif
}

// What a run killed outright left (SIGKILL, a power cut) goes at the next
// start; what a running one has, and what is not the program's, stays.
void CommandLineTest::filesOfAnEndedRunAreRemovedAtTheNextStart() {
    const QString temporary = m_root->filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temporary));
    // A process that has ended: its number names no running one (for now).
    QProcess ended;
    ended.start(kProgram, {QStringLiteral("--version")});
    QVERIFY(ended.waitForFinished(60000));
    const QString gone = QString::number(ended.processId());
    const QString alive = QString::number(QCoreApplication::applicationPid());
    const QStringList left{QStringLiteral("tessaroon-%1-00112233aabbccdd.mp3").arg(gone),
                           QStringLiteral("tessaroon-pack-%1-Ab12Cd/0.mp3").arg(gone)};
    const QStringList kept{QStringLiteral("tessaroon-%1-00112233aabbccdd.mp3").arg(alive),
                           QStringLiteral("tessaroon-pack-%1-Ab12Cd/0.mp3").arg(alive),
                           QStringLiteral("tessaroon-notes.txt"),
                           QStringLiteral("other-%1.mp3").arg(gone)};
    for (const QString& name : left + kept)
        QVERIFY(writeFile(temporary + u'/' + name, "bytes"));
    QProcess next;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temporary);
    env.insert(QStringLiteral("TMP"), temporary);
    env.insert(QStringLiteral("TEMP"), temporary);
    next.setProcessEnvironment(env);
    next.start(kProgram, {QStringLiteral("--version")});
    QVERIFY(next.waitForFinished(60000));
    QCOMPARE(next.exitCode(), 0);
    for (const QString& name : left)
        QVERIFY2(!QFileInfo::exists(temporary + u'/' + name.section(u'/', 0, 0)), qPrintable(name));
    for (const QString& name : kept)
        QVERIFY2(QFileInfo::exists(temporary + u'/' + name), qPrintable(name));
}

// A file of zeros the size of a film, named as a song: FFmpeg's MP3 parser
// would gather all of it in memory waiting for a frame. Refused after the
// first few MiB, by both the probe and a replacement, the track untouched.
void CommandLineTest::aLargeFileOfNoMusicIsRefusedInLittleMemory_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::newRow("1 GiB named .mp3") << QStringLiteral("zeros.mp3") << (qint64(1) << 30);
    QTest::newRow("4 GiB named .mp3") << QStringLiteral("zeros.mp3") << (qint64(4) << 30);
    QTest::newRow("1 GiB named .flac") << QStringLiteral("zeros.flac") << (qint64(1) << 30);
}
void CommandLineTest::aLargeFileOfNoMusicIsRefusedInLittleMemory() {
    QFETCH(QString, name);
    QFETCH(qint64, size);
    const QString song = m_root->filePath(QStringLiteral("songs/") + name);
    {
        // Sparse: it takes no room on the disk.
        QFile file(song);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
    }
    const QByteArray town = readFile(m_root->filePath(QStringLiteral("game/Music/Town.MP3")));
    const Run probed = run({QStringLiteral("--probe"), song});
    QCOMPARE(probed.code, 1);
    QVERIFY2(probed.err.startsWith(song + QStringLiteral("：所选的文件不是有效的MP3音乐")),
             qPrintable(probed.err));
    const Run replaced = run({QStringLiteral("--game"), QStringLiteral("{game}"),
                              QStringLiteral("--replace"), QStringLiteral("Town.MP3"),
                              QStringLiteral("--with"), song, QStringLiteral("--convert")});
    QCOMPARE(replaced.code, 1);
    QVERIFY2(replaced.err.startsWith(QStringLiteral("替换失败：所选的文件不是有效的MP3音乐")),
             qPrintable(replaced.err));
    QCOMPARE(readFile(m_root->filePath(QStringLiteral("game/Music/Town.MP3"))), town);
#ifndef Q_OS_WIN
    // As much memory as probing a file of 64 MiB takes, already past every
    // bound, in the same build (a sanitizer's costs its own), and a few tens
    // of MiB more at most: the memory does not grow with the file.
    const QString small = m_root->filePath(QStringLiteral("songs/small-") + name);
    {
        QFile file(small);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(64) << 20));
    }
    const qint64 baseline = peakKibOf({QStringLiteral("--probe"), small});
    const qint64 large = peakKibOf({QStringLiteral("--probe"), song});
    QVERIFY(baseline > 0 && large > 0);
    QVERIFY2(large < baseline + 64 * 1024,
             qPrintable(QStringLiteral("%1 KiB, %2 KiB for 64 MiB").arg(large).arg(baseline)));
#endif
}

void CommandLineTest::songsAreFittedToTheTracksFormat_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("maker"); // "wav", "lame" or "ffmpeg"
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("stereo");
    QTest::addColumn<bool>("convertOption");
    QTest::addColumn<QString>("outcome"); // "converted", "as is" or "as is, warned"
    const QStringList none;
    const QStringList cbr{QStringLiteral("-b"), QStringLiteral("192")};
    QTest::newRow("WAV mono 22 kHz") << "song.wav"
                                     << "wav" << none << 22050 << false << false << "converted";
    QTest::newRow("FLAC 48 kHz") << "song.flac"
                                 << "ffmpeg" << none << 48000 << true << false << "converted";
    QTest::newRow("M4A AAC") << "song.m4a"
                             << "ffmpeg" << none << 44100 << true << false << "converted";
    QTest::newRow("Ogg Vorbis") << "song.ogg"
                                << "ffmpeg"
                                << QStringList{QStringLiteral("-c:a"), QStringLiteral("libvorbis")}
                                << 44100 << false << false << "converted";
    QTest::newRow("Opus") << "song.opus"
                          << "ffmpeg" << none << 48000 << true << false << "converted";
    QTest::newRow("MP3 48 kHz") << "song.mp3"
                                << "lame" << cbr << 48000 << true << false << "as is, warned";
    QTest::newRow("MP3 48 kHz, --convert") << "song.mp3"
                                           << "lame" << cbr << 48000 << true << true << "converted";
    QTest::newRow("MP3 mono, --convert") << "song.mp3"
                                         << "lame" << cbr << 44100 << false << true << "converted";
    QTest::newRow("MP3 that fits, --convert") << "song.mp3"
                                              << "lame" << cbr << 44100 << true << true << "as is";
    // MPEG audio of another layer is another format, whatever its name says.
    const QStringList layer2{QStringLiteral("-c:a"), QStringLiteral("mp2"), QStringLiteral("-f"),
                             QStringLiteral("mp2")};
    QTest::newRow("Layer II named .mp2")
        << "song.mp2"
        << "ffmpeg" << layer2 << 32000 << false << false << "converted";
    QTest::newRow("Layer II named .mp3")
        << "song.mp3"
        << "ffmpeg" << layer2 << 44100 << true << false << "converted";
}

void CommandLineTest::songsAreFittedToTheTracksFormat() {
    QFETCH(QString, name);
    QFETCH(QString, maker);
    QFETCH(QStringList, options);
    QFETCH(int, rate);
    QFETCH(bool, stereo);
    QFETCH(bool, convertOption);
    QFETCH(QString, outcome);
    if (!SongDecoder::available() || !Mp3Encoder::available())
        QSKIP("this build reads and writes MP3 only");
    constexpr double kSeconds = 3;
    QString error = encode(Signal{.frequency = 440, .levelDbfs = -20, .seconds = kSeconds},
                           battle(), {QStringLiteral("-b"), QStringLiteral("128")});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QByteArray original = readFile(battle());
    const QString song = m_root->filePath(QStringLiteral("songs/") + name);
    const Signal signal{.frequency = 660,
                        .levelDbfs = -12,
                        .seconds = kSeconds,
                        .sampleRate = rate,
                        .stereo = stereo};
    if (maker == QStringLiteral("wav"))
        QVERIFY(writeWav(signal, song));
    else if (maker == QStringLiteral("lame"))
        error = encode(signal, song, options);
    else if (SongMaker::program().isEmpty())
        QSKIP("no ffmpeg here to make the song with");
    else
        error = transcode(signal, song, options);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QByteArray songBytes = readFile(song);

    const QStringList game{QStringLiteral("--game"), QStringLiteral("{game}")};
    QStringList args = game + QStringList{QStringLiteral("--replace"), QStringLiteral("battle.mp3"),
                                          QStringLiteral("--with"), song};
    if (convertOption)
        args << QStringLiteral("--convert");
    const Run replaced = run(args);
    QCOMPARE(replaced.code, 0);
    QCOMPARE(replaced.out, QStringLiteral("替换成功\n"));
    const bool converted = outcome == QStringLiteral("converted");
    QCOMPARE(replaced.err.contains(QStringLiteral("已转换为MP3：44100 Hz，立体声，128 kbit/s")),
             converted);
    QCOMPARE(replaced.err.contains(QStringLiteral("加上 --convert 会先转换成游戏的格式")),
             outcome == QStringLiteral("as is, warned"));
    if (!converted) {
        QVERIFY(readFile(battle()) == songBytes);
        return;
    }
    Mp3Format format;
    QVERIFY(ReadMp3Format(battle(), format).ok());
    QCOMPARE(format.sampleRate, 44100);
    QCOMPARE(format.channels, 2);
    QCOMPARE(format.bitrateKbps, 128);
    QVERIFY(!format.variable);
    qint64 frames = 0;
    QVERIFY(SongDecoder::decode(battle(), 44100, 2, [&](const float*, int n) {
                frames += n;
                return true;
            }).ok());
    QVERIFY2(std::llabs(frames - qint64(kSeconds * 44100)) <= 1152,
             qPrintable(QString::number(frames)));
    Loudness before, after;
    QVERIFY(MeasureLoudness(song, before).ok());
    QVERIFY(MeasureLoudness(battle(), after).ok());
    QVERIFY2(std::abs(before.lufs - after.lufs) < 0.5,
             qPrintable(QStringLiteral("%1 LUFS became %2").arg(before.lufs).arg(after.lufs)));
    QVERIFY(readFile(song) == songBytes); // the user's file is only read

    // An update writes over the track, the song is gone: the kept bytes go back.
    const QByteArray written = readFile(battle());
    QVERIFY(QFile::remove(song));
    QVERIFY(writeFile(battle(), mp3Bytes(27000, 'u')));
    const Run reapplied = run(game + QStringList{QStringLiteral("--reapply")});
    QCOMPARE(reapplied.code, 0);
    QVERIFY(readFile(battle()) == written);
    QCOMPARE(run(game + QStringList{QStringLiteral("--restore-all")}).code, 0);
    QVERIFY(readFile(battle()) != written);
    QVERIFY(readFile(battle()) == mp3Bytes(27000, 'u') || readFile(battle()) == original);
}

// A damaged FLAC is refused before anything is kept or written; --convert
// belongs to --replace; matching a song's loudness with samples scaled stops
// where they would clip, and says so.
void CommandLineTest::fittingRefusesDamagedSongsAndHoldsBackClippingGain() {
    if (!SongDecoder::available() || !Mp3Encoder::available())
        QSKIP("this build reads and writes MP3 only");
    const QStringList game{QStringLiteral("--game"), QStringLiteral("{game}")};
    QCOMPARE(run(game + QStringList{QStringLiteral("--list"), QStringLiteral("--convert")}).code,
             2);
    QString error = encode(Signal{.frequency = 440, .levelDbfs = -6, .seconds = 3}, battle(),
                           {QStringLiteral("-b"), QStringLiteral("128")});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QByteArray original = readFile(battle());

    if (!SongMaker::program().isEmpty()) {
        const QString flac = m_root->filePath(QStringLiteral("songs/damaged.flac"));
        error = transcode(Signal{.levelDbfs = -12, .seconds = 3}, flac);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QFile damaged(flac);
        QVERIFY(damaged.open(QIODevice::ReadWrite));
        QVERIFY(damaged.seek(damaged.size() / 3));
        damaged.write(QByteArray(int(damaged.size() / 3), '\x5a'));
        damaged.close();
        const Run refused =
            run(game + QStringList{QStringLiteral("--replace"), QStringLiteral("battle.mp3"),
                                   QStringLiteral("--with"), flac});
        QCOMPARE(refused.code, 1);
        // Damage, in its own words: the start of the song did decode. What
        // FFmpeg said follows on a line of its own.
        const QStringList lines = refused.err.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0],
                 QStringLiteral("替换失败：所选的音乐中间有一段已损坏，无法把它转换成MP3。"
                                "原来的音乐没有改动。"));
        QVERIFY2(lines[1].startsWith(Texts::kDetailLabel), qPrintable(lines[1]));
        QVERIFY(readFile(battle()) == original);
        QCOMPARE(
            filesUnder(m_root->filePath(QStringLiteral("data/tessaroon/originals/objects"))).size(),
            0);
    }

    // Loud for a moment, quiet after: raising it to the track's level would
    // clip that moment, so it is raised only as far as its peak allows.
    const QString wav = m_root->filePath(QStringLiteral("songs/quiet.wav"));
    Signal quiet{.frequency = 440, .levelDbfs = -36, .seconds = 3};
    QByteArray pcm = pcmOf(quiet);
    const QByteArray burst = pcmOf(Signal{.frequency = 440, .levelDbfs = -1, .seconds = 0.05});
    pcm.replace(0, burst.size(), burst);
    QVERIFY(writeWav(quiet, wav));
    QFile file(wav);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(44));
    QCOMPARE(file.write(pcm), pcm.size());
    file.close();
    const Run raised =
        run(game + QStringList{QStringLiteral("--replace"), QStringLiteral("battle.mp3"),
                               QStringLiteral("--with"), wav, QStringLiteral("--match-loudness")});
    QCOMPARE(raised.code, 0);
    QVERIFY2(raised.err.contains(QStringLiteral("只提高了 1.0 dB，再高会削波")),
             qPrintable(raised.err));
    Loudness written;
    QVERIFY(MeasureLoudness(battle(), written).ok());
    QVERIFY2(written.peak <= 1.02, qPrintable(QString::number(written.peak)));
}

// One line a file, in the order given: an MP3's format from its frames (a
// constant rate and a variable one), a FLAC's from its container; a file that
// is no music is named on stderr and makes the exit code 1.
void CommandLineTest::probeSaysWhatEachFileHolds() {
    const QString cbr = m_root->filePath(QStringLiteral("songs/cbr.mp3"));
    const QString vbr = m_root->filePath(QStringLiteral("songs/vbr.mp3"));
    QString error = encode(Signal{.levelDbfs = -14, .seconds = 4}, cbr,
                           {QStringLiteral("-b"), QStringLiteral("192")});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    error = encode(Signal{.levelDbfs = -14, .seconds = 4, .sampleRate = 22050, .stereo = false},
                   vbr, {QStringLiteral("-V"), QStringLiteral("2")});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    Run probed = run({QStringLiteral("--probe"), cbr, QStringLiteral("{songs}/notes.mp3"), vbr});
    QCOMPARE(probed.code, 1);
    const QStringList lines = probed.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // The loudness as --loudness gives it.
    const auto lufs = [](const QString& file) {
        Loudness loudness;
        return MeasureLoudness(file, loudness).ok() ? QString::number(loudness.lufs, 'f', 1)
                                                    : QString();
    };
    QCOMPARE(lines[0],
             QStringLiteral("44100 Hz\t2 ch\t192 kbit/s CBR\t%1 LUFS\t%2").arg(lufs(cbr), cbr));
    QVERIFY2(lines[1].startsWith(QStringLiteral("22050 Hz\t1 ch\t")) &&
                 lines[1].endsWith(QStringLiteral(" kbit/s VBR\t%1 LUFS\t%2").arg(lufs(vbr), vbr)),
             qPrintable(lines[1]));
    QVERIFY2(probed.err.contains(QStringLiteral("notes.mp3：") + notMusic()),
             qPrintable(probed.err));
    QCOMPARE(run({QStringLiteral("--probe")}).code, 2);
    QCOMPARE(
        run({QStringLiteral("--probe"), cbr, QStringLiteral("--game"), QStringLiteral("{game}")})
            .code,
        2);

    if (!SongDecoder::available())
        QSKIP("this build reads MP3 only");
    if (SongMaker::program().isEmpty())
        QSKIP("no ffmpeg here to make a FLAC with");
    const QString flac = m_root->filePath(QStringLiteral("songs/song.flac"));
    const QString made =
        SongMaker::make({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("sine=frequency=440:duration=2:sample_rate=48000"),
                         QStringLiteral("-ac"), QStringLiteral("2")},
                        flac);
    QVERIFY2(made.isEmpty(), qPrintable(made));
    probed = run({QStringLiteral("--probe"), flac});
    QCOMPARE(probed.code, 0);
    QVERIFY2(probed.out.startsWith(QStringLiteral("48000 Hz\t2 ch\t")) &&
                 probed.out.contains(QStringLiteral(" kbit/s FLAC\t")) &&
                 probed.out.endsWith(QStringLiteral(" LUFS\t") + flac + u'\n'),
             qPrintable(probed.out));

#ifndef Q_OS_WIN // where the program finds Qt's libraries wherever it is
    // The program without its songs module beside it still reads MP3s, and
    // says once why the FLAC is refused.
    const QString alone = m_root->filePath(QStringLiteral("alone/tessaroon"));
    QVERIFY(QDir().mkpath(QFileInfo(alone).absolutePath()) && QFile::copy(kProgram, alone));
    probed = run({QStringLiteral("--probe"), cbr, flac, vbr}, alone);
    QCOMPARE(probed.code, 1);
    QCOMPARE(probed.out.split(u'\n', Qt::SkipEmptyParts).size(), 2);
    QCOMPARE(probed.err.count(QStringLiteral("无法载入读取其他格式音乐的模块")), 1);
    QVERIFY2(probed.err.contains(QStringLiteral("song.flac：") + notMusic(false)),
             qPrintable(probed.err));
#endif
}

// A quiet game track, a loud song: measured, then written at the track's
// level without touching the song, twice (the second time measured against
// the kept original, not the loud replacement), then restored byte for byte.
void CommandLineTest::loudnessIsMeasuredAndMatched() {
    const QString loud = m_root->filePath(QStringLiteral("songs/loud.mp3"));
    QString error = encode(Signal{.levelDbfs = -14, .seconds = 4}, loud,
                           {QStringLiteral("-b"), QStringLiteral("320")});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    error = encode(Signal{.frequency = 440, .levelDbfs = -30, .seconds = 4}, battle(),
                   {QStringLiteral("-b"), QStringLiteral("320")});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QByteArray song = readFile(loud);
    const QByteArray original = readFile(battle());

    Run measured = run({QStringLiteral("--loudness"), loud, QStringLiteral("{songs}/notes.mp3")});
    QCOMPARE(measured.code, 1);
    QCOMPARE(measured.out, QStringLiteral("-14.0 LUFS\t") + loud + u'\n');
    QVERIFY2(measured.err.contains(QStringLiteral("notes.mp3：") + notMusic()),
             qPrintable(measured.err));
    QCOMPARE(run({QStringLiteral("--loudness")}).code, 2);
    // Several files are measured at once: a long one first, a short one
    // after it finishes first, and still each line comes in argument order.
    const QString longer = m_root->filePath(QStringLiteral("songs/long.mp3"));
    error = encode(Signal{.levelDbfs = -20, .seconds = 40}, longer);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    measured = run({QStringLiteral("--loudness"), longer, loud, longer, loud});
    QCOMPARE(measured.code, 0);
    const QStringList lines = measured.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(lines[i].endsWith(u'\t' + (i % 2 == 0 ? longer : loud)), qPrintable(measured.out));
    QCOMPARE(lines[0], lines[2]);
    QVERIFY2(lines[1].startsWith(QStringLiteral("-14.0 LUFS")), qPrintable(lines[1]));
    QCOMPARE(run({QStringLiteral("--game"), QStringLiteral("{game}"), QStringLiteral("--list"),
                  QStringLiteral("--match-loudness")})
                 .code,
             2);

    Loudness track;
    QVERIFY(MeasureLoudness(battle(), track).ok());
    for (int round = 0; round < 2; ++round) {
        const Run replaced =
            run({QStringLiteral("--game"), QStringLiteral("{game}"), QStringLiteral("--replace"),
                 QStringLiteral("battle.mp3"), QStringLiteral("--with"), loud,
                 QStringLiteral("--match-loudness")});
        QCOMPARE(replaced.code, 0);
        QCOMPARE(replaced.out, QStringLiteral("替换成功\n"));
        QCOMPARE(readFile(loud), song); // the chosen file is never changed
        const QByteArray written = readFile(battle());
        QCOMPARE(written.size(), song.size());
        QVERIFY(written != song);
        Loudness matched;
        QVERIFY(MeasureLoudness(battle(), matched).ok());
        QVERIFY2(std::abs(matched.lufs - track.lufs) <= 0.75,
                 qPrintable(QStringLiteral("%1 against %2").arg(matched.lufs).arg(track.lufs)));
    }
    const Run restored = run({QStringLiteral("--game"), QStringLiteral("{game}"),
                              QStringLiteral("--restore"), QStringLiteral("battle.mp3")});
    QCOMPARE(restored.code, 0);
    QCOMPARE(readFile(battle()), original);
}

// A song of an intro, a section played five times and an outro: --find-loop
// prints a loop of whole sections, --loop auto writes that loop over the
// track, and a file of no music is named on stderr and makes the code 1.
// The edit the window kept for a song's bytes is the song's, wherever it is
// written from: --replace writes it and says so, unless told --no-edit or
// given an edit of its own.
void CommandLineTest::theEditKeptForASongIsWrittenUnlessSaidOtherwise_data() {
    QTest::addColumn<QStringList>("more");
    QTest::addColumn<double>("seconds"); // the written track's length
    QTest::addColumn<bool>("told");      // stderr says the kept edit was written
    QTest::newRow("kept edit") << QStringList{} << 3.0 << true;
    QTest::newRow("--no-edit") << QStringList{QStringLiteral("--no-edit")} << 6.0 << false;
    QTest::newRow("an edit of its own")
        << QStringList{QStringLiteral("--trim"), QStringLiteral("0-2")} << 2.0 << false;
}

void CommandLineTest::theEditKeptForASongIsWrittenUnlessSaidOtherwise() {
    QFETCH(QStringList, more);
    QFETCH(double, seconds);
    QFETCH(bool, told);
    const QString song = m_root->filePath(QStringLiteral("songs/song.wav"));
    QVERIFY(writeWav(Signal{.levelDbfs = -6, .seconds = 6}, song));
    QString digest;
    QVERIFY(Sha256OfFile(song, digest).ok());
    const SongEdit edit{.trimStart = 1, .trimEnd = 4};
    QVERIFY(SongEditStore(m_root->filePath(QStringLiteral("data/tessaroon/edits")))
                .keep(digest, edit)
                .ok());
    const Run replaced = run(QStringList{QStringLiteral("--game"), QStringLiteral("{game}"),
                                         QStringLiteral("--replace"), QStringLiteral("battle.mp3"),
                                         QStringLiteral("--with"), song} +
                             more);
    QCOMPARE(replaced.code, 0);
    QCOMPARE(replaced.err.contains(Texts::keptSongEditText(edit)), told);
    qint64 frames = 0;
    QVERIFY(SongDecoder::decode(battle(), 44100, 1, [&](const float*, int n) {
                frames += n;
                return true;
            }).ok());
    // Within a tenth of a second: converted to the game's track's format,
    // as the decoder here counts it; the rows are whole seconds apart.
    QVERIFY2(std::abs(double(frames) / 44100 - seconds) < 0.1,
             qPrintable(QString::number(double(frames) / 44100)));
}

void CommandLineTest::aSongsLoopIsFoundAndWritten() {
    LoopingSong looping;
    const QString song = m_root->filePath(QStringLiteral("songs/looping.wav"));
    QVERIFY(looping.writeWav(song));
    QString error = encode(Signal{.levelDbfs = -20, .seconds = 20}, battle());
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const Run found =
        run({QStringLiteral("--find-loop"), song, QStringLiteral("{songs}/notes.mp3")});
    QCOMPARE(found.code, 1);
    QVERIFY2(found.err.contains(QStringLiteral("notes.mp3：")), qPrintable(found.err));
    const QStringList fields = found.out.trimmed().split(u'\t');
    QCOMPARE(fields.size(), 4);
    QCOMPARE(fields[3], song);
    for (const QString& number : fields.mid(0, 3))
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d{3}$")).match(number).hasMatch(),
                 qPrintable(number));
    const double start = fields[0].toDouble();
    const double end = fields[1].toDouble();
    const double sections = (end - start) / looping.sectionSeconds();
    QVERIFY2(std::abs(sections - std::round(sections)) * looping.sectionSeconds() <= 0.010 &&
                 std::round(sections) >= 1,
             qPrintable(found.out));
    QCOMPARE(run({QStringLiteral("--find-loop")}).code, 2);

    const Run replaced =
        run({QStringLiteral("--game"), QStringLiteral("{game}"), QStringLiteral("--replace"),
             QStringLiteral("battle.mp3"), QStringLiteral("--with"), song, QStringLiteral("--loop"),
             QStringLiteral("auto")});
    QCOMPARE(replaced.code, 0);
    QVERIFY2(replaced.err.contains(Texts::foundLoopText(start, end, fields[2].toDouble())),
             qPrintable(replaced.err));
    // The track holds the loop: as long as it, to within a frame of MP3, and
    // where a player that honours its LAME tag wraps from its end to its
    // start, the step between the two samples is no larger than the song's
    // own steps (its 99.9th percentile).
    std::vector<float> written;
    QVERIFY(SongDecoder::decode(battle(), 44100, 1, [&](const float* samples, int n) {
                written.insert(written.end(), samples, samples + n);
                return true;
            }).ok());
    QVERIFY(written.size() > 2);
    QVERIFY2(std::abs(double(written.size()) / 44100 - (end - start)) <= 1152.0 / 44100,
             qPrintable(QStringLiteral("%1 s written, loop %2 s")
                            .arg(double(written.size()) / 44100)
                            .arg(end - start)));
    std::vector<float> steps;
    for (std::size_t i = 1; i < written.size(); ++i)
        steps.push_back(std::abs(written[i] - written[i - 1]));
    std::nth_element(steps.begin(), steps.begin() + std::ptrdiff_t(steps.size() * 999 / 1000),
                     steps.end());
    const float usual = steps[steps.size() * 999 / 1000];
    const float seam = std::abs(written.front() - written.back());
    QVERIFY2(seam <= usual,
             qPrintable(
                 QStringLiteral("a step of %1 at the seam, %2 in the song").arg(seam).arg(usual)));
    // Past the song's end (it is 52 s long) is a usage error naming the value.
    const QByteArray loopWritten = readFile(battle());
    for (const auto& [option, value] :
         {std::pair{QStringLiteral("--loop"), QStringLiteral("10-200")},
          std::pair{QStringLiteral("--trim"), QStringLiteral("51.5-60")}}) {
        const Run past =
            run({QStringLiteral("--game"), QStringLiteral("{game}"), QStringLiteral("--replace"),
                 QStringLiteral("battle.mp3"), QStringLiteral("--with"), song, option, value});
        QCOMPARE(past.code, 2);
        QCOMPARE(past.err, QStringLiteral("%1 的值不对：%2。").arg(option, value) +
                               Texts::kUsageHint + u'\n');
        QVERIFY(readFile(battle()) == loopWritten);
    }
    const Run noLoop = run({QStringLiteral("--game"), QStringLiteral("{game}"),
                            QStringLiteral("--replace"), QStringLiteral("battle.mp3"),
                            QStringLiteral("--with"), QStringLiteral("{songs}/notes.mp3"),
                            QStringLiteral("--loop"), QStringLiteral("auto")});
    QCOMPARE(noLoop.code, 1);
}

// What other programs, sync tools and disk errors do to a game or to the
// store, step by step with the real command line; each row ends with nothing
// lost and an honest exit code. Steps:
//   CODE [@GAME] ARGS...   run with --game {GAME} (default "game"), expect CODE
//   err CODE TEXT...       the last run's stderr holds TEXT
//   holds GAME/TRACK NAME  the track holds the named content
//   keeps NAME             the store keeps the named content
//   kept N                 the store keeps N files
//   write GAME/TRACK NAME  another program writes the named content in place
//   swap GAME/TRACK NAME   a file check writes it beside and renames it over
//   sametime GAME/TRACK NAME   written in place, size and time as before
//   hardlink PATH GAME/TRACK   the track becomes a second name of PATH
//   append PATH            a byte more at the end of PATH
//   damage NAME            the kept file of NAME is other bytes of its size
//   inplace NAME KIND      the kept file of NAME is a folder, fifo or devzero
//   key OLD NEW            the record names track OLD as NEW
//   digest NAME TEXT       the record's digest of NAME is TEXT
//   record KIND            the record is a fifo or devzero
//   lock KIND              the store's lock file is empty, elsewhere or a folder
//   game2                  a second game whose battle.mp3 holds "a"
//   copy GAME NEW / move GAME NEW   the game folder copied or moved
//   newline                a track named with a newline in the game
void CommandLineTest::storeLosesNothing_data() {
    QTest::addColumn<QStringList>("steps");
    const QString replace = QStringLiteral("0 --replace battle.mp3 --with {songs}/boss.mp3");
    auto row = [&](const char* name, QStringList steps) {
        QTest::newRow(name) << (QStringList{replace} + steps);
    };
    row("1 a song that is another track",
        {"0 --replace Town.MP3 --with {songs}/d.mp3", "0 --restore-all", "holds game/battle.mp3 a",
         "holds game/Town.MP3 town", "kept 0"});
    QTest::newRow("1 swapping two themes")
        << QStringList{"0 --replace battle.mp3 --with {game}/Music/Town.MP3",
                       "0 --replace Town.MP3 --with {songs}/d.mp3",
                       "0 --restore-all",
                       "holds game/battle.mp3 a",
                       "holds game/Town.MP3 town",
                       "kept 0"};
    row("2 another program writes over a replaced track",
        {"write game/battle.mp3 d", "1 --restore battle.mp3", "err 替换以后被改动过了",
         "holds game/battle.mp3 d", "keeps a", "0 --reapply", "holds game/battle.mp3 c",
         "0 --restore battle.mp3", "holds game/battle.mp3 d", "keeps a", "0 --restore battle.mp3",
         "out 这首音乐现在没有被替换", "0 --reapply", "holds game/battle.mp3 d",
         "0 --forget battle.mp3", "kept 0", "holds game/battle.mp3 d"});
    row("3 a file check puts the game's own back",
        {"swap game/battle.mp3 a", "0 --list", "out battle.mp3\t替换已被覆盖", "keeps c",
         "0 --reapply", "holds game/battle.mp3 c", "0 --restore battle.mp3",
         "holds game/battle.mp3 a", "kept 0", "0 --reapply", "holds game/battle.mp3 a"});
    row("4 an update with the same size and time",
        {"sametime game/battle.mp3 e", "0 --list", "out battle.mp3\t替换已被覆盖",
         "1 --restore battle.mp3", "holds game/battle.mp3 e", "0 --restore battle.mp3 --overwrite",
         "holds game/battle.mp3 a", "keeps e"});
    QTest::newRow("5 a track that is also a file outside the game")
        << QStringList{"hardlink {root}/my.mp3 game/battle.mp3", replace, "append {root}/my.mp3",
                       "0 --restore battle.mp3", "holds game/battle.mp3 a"};
    row("6 a damaged kept file, then another game's identical track",
        {"damage a", "game2", "0 @game2 --replace battle.mp3 --with {songs}/d.mp3",
         "0 @game2 --restore battle.mp3", "holds game2/battle.mp3 a", "0 --restore battle.mp3",
         "holds game/battle.mp3 a"});
    QTest::newRow("7 no room for the replacement's own bytes")
        << QStringList{"inplace c folder",
                       replace,
                       "err 但没能保存这次换上的音乐",
                       "holds game/battle.mp3 c",
                       "0 --restore battle.mp3",
                       "holds game/battle.mp3 a"};
    for (const char* key : {"../Soul.exe", "../../outside.txt", "..\\Soul.exe", "C:Soul.exe"})
        QTest::addRow("8 a record naming %s", key)
            << QStringList{replace,           QStringLiteral("key battle.mp3 %1").arg(key),
                           "1 --reapply",     "err 记录已损坏",
                           "1 --restore-all", "holds game/Soul.exe soul"};
#ifndef Q_OS_WIN
    row("9 a kept file that is a FIFO", {"inplace a fifo", "1 --restore battle.mp3", "err 已损坏",
                                         "1 --restore-all", "holds game/battle.mp3 c"});
    row("9 a kept file that leads to /dev/zero",
        {"inplace a devzero", "1 --restore battle.mp3", "err 已损坏", "holds game/battle.mp3 c"});
    row("9 a kept replacement that is a FIFO",
        {"inplace c fifo", "write game/battle.mp3 d", "1 --reapply", "err 已损坏",
         "holds game/battle.mp3 d"});
    row("9 a record that is a FIFO", {"record fifo", "1 --list", "err 记录已损坏"});
    row("9 a record that leads to /dev/zero", {"record devzero", "1 --list", "err 记录已损坏"});
#endif
    row("9 a digest that is a path",
        {"digest a ../../../../../../etc/passwd", "1 --restore battle.mp3", "err 记录已损坏",
         "holds game/battle.mp3 c"});
    for (const char* lock : {"empty", "elsewhere", "folder"})
        row(qPrintable(QStringLiteral("10 a lock file that is %1").arg(lock)),
            {QStringLiteral("lock %1").arg(lock), "1 --restore battle.mp3", "err 锁住了",
             "holds game/battle.mp3 c", "1 --forget battle.mp3", "keeps a"});
    row("11 another game where a moved one was",
        {"move game gone", "game2", "write game2/battle.mp3 d", "0 @game2 --list",
         "out battle.mp3\n", "0 @game2 --replace battle.mp3 --with {songs}/boss.mp3",
         "0 @game2 --restore battle.mp3", "holds game2/battle.mp3 d"});
    row("11 a game copied, then moved",
        {"copy game copy", "move game moved", "0 @copy --restore battle.mp3",
         "holds copy/battle.mp3 a", "0 @moved --restore battle.mp3", "holds moved/battle.mp3 a"});
#ifndef Q_OS_WIN
    QTest::newRow("14 a track named with a newline")
        << QStringList{"newline",
                       "0 --list",
                       "out a\\nb.mp3\nbattle.mp3",
                       "1 --replace a\nb.mp3 --with {songs}/boss.mp3",
                       "err 改个名字",
                       "holds game/a\nb.mp3 a"};
#endif
}

void CommandLineTest::storeLosesNothing() {
    QFETCH(QStringList, steps);
    const QString objects = m_root->filePath(QStringLiteral("data/tessaroon/originals/objects"));
    const QString records = m_root->filePath(QStringLiteral("data/tessaroon/originals/games"));
    const QMap<QString, QByteArray> contents = {
        {QStringLiteral("a"), m_original},
        {QStringLiteral("c"), m_replacement},
        {QStringLiteral("d"), mp3Bytes(24000, 'd')},
        {QStringLiteral("e"), mp3Bytes(m_replacement.size(), 'e')},
        {QStringLiteral("town"), mp3Bytes(20000)},
        {QStringLiteral("soul"), "MZ"},
    };
    QVERIFY(writeFile(m_root->filePath(QStringLiteral("songs/d.mp3")), contents["d"]));
    auto path = [&](QString where) {
        if (where.startsWith(QStringLiteral("{root}")))
            return where.replace(QStringLiteral("{root}"), m_root->path());
        const QString game = where.section(u'/', 0, 0);
        const QString name = where.section(u'/', 1);
        return m_root->filePath(
            game + (name == u"Soul.exe" ? QStringLiteral("/") : QStringLiteral("/Music/")) + name);
    };
    auto keptFile = [&](const QString& name) {
        return objects + u'/' + Sha256OfBytes(contents[name]);
    };
    auto recordFile = [&] {
        const QStringList files = filesUnder(records);
        return files.value(0);
    };
    auto editRecord = [&](const std::function<void(QByteArray&)>& edit) {
        const QString file = recordFile();
        QByteArray bytes = readFile(file);
        edit(bytes);
        return writeFile(file, bytes);
    };
    Run last;
    for (const QString& step : steps) {
        const QStringList words = step.split(u' ');
        const QString verb = words.value(0);
        const QString arg = words.value(1);
        const QString arg2 = words.mid(2).join(u' ');
        bool ok = true;
        if (verb.size() == 1 && verb[0].isDigit()) {
            QStringList args = words.mid(1);
            QString game = QStringLiteral("game");
            if (args.value(0).startsWith(u'@'))
                game = args.takeFirst().mid(1);
            last =
                run(QStringList{QStringLiteral("--game"), QStringLiteral("{root}/") + game} + args);
            QVERIFY2(
                last.code == verb.toInt(),
                qPrintable(step + QStringLiteral(" ended with %1: ").arg(last.code) + last.err));
        } else if (verb == u"err") {
            ok = last.err.contains(words.mid(1).join(u' '));
        } else if (verb == u"out") {
            ok = last.out.contains(words.mid(1).join(u' '));
        } else if (verb == u"holds") {
            ok = readFile(path(arg)) == contents.value(arg2);
        } else if (verb == u"keeps") {
            ok = readFile(keptFile(arg)) == contents.value(arg);
        } else if (verb == u"kept") {
            ok = filesUnder(objects).size() == arg.toInt();
        } else if (verb == u"write") {
            ok = writeFile(path(arg), contents.value(arg2));
        } else if (verb == u"swap") {
            ok = writeFile(path(arg) + QStringLiteral(".new"), contents.value(arg2));
            std::filesystem::rename(
                QFileInfo(path(arg) + QStringLiteral(".new")).filesystemFilePath(),
                QFileInfo(path(arg)).filesystemFilePath());
        } else if (verb == u"sametime") {
            const QDateTime when = QFileInfo(path(arg)).lastModified();
            QFile file(path(arg));
            ok = contents.value(arg2).size() == file.size() && file.open(QIODevice::ReadWrite) &&
                 file.write(contents.value(arg2)) == file.size() &&
                 file.setFileTime(when, QFileDevice::FileModificationTime);
            file.close();
            ok = ok && QFileInfo(path(arg)).lastModified() == when &&
                 QFileInfo(path(arg)).size() == m_replacement.size();
        } else if (verb == u"hardlink") {
            QFile::remove(path(arg2));
            std::error_code error;
            ok = writeFile(path(arg), m_original);
            std::filesystem::create_hard_link(QFileInfo(path(arg)).filesystemFilePath(),
                                              QFileInfo(path(arg2)).filesystemFilePath(), error);
            ok = ok && !error;
        } else if (verb == u"append") {
            QFile file(path(arg));
            ok = file.open(QIODevice::Append) && file.write("X") == 1;
        } else if (verb == u"damage") {
            QByteArray other = contents.value(arg);
            other[other.size() / 2] = char(other[other.size() / 2] ^ 0x55);
            ok = writeFile(keptFile(arg), other);
        } else if (verb == u"inplace") {
            const QString file = keptFile(arg);
            QFile::remove(file);
            QDir().mkpath(objects);
            if (arg2 == u"folder")
                ok = writeFile(file + QStringLiteral("/inside"), "x");
#ifndef Q_OS_WIN
            else if (arg2 == u"fifo")
                ok = ::mkfifo(QFile::encodeName(file).constData(), 0600) == 0;
            else if (arg2 == u"devzero")
                ok = QFile::link(QStringLiteral("/dev/zero"), file);
#endif
        } else if (verb == u"key") {
            ok = editRecord([&](QByteArray& bytes) {
                QString old = arg2;
                bytes.replace('"' + arg.toUtf8() + '"',
                              '"' + old.replace(u'\\', QStringLiteral("\\\\")).toUtf8() + '"');
            });
        } else if (verb == u"digest") {
            ok = editRecord([&](QByteArray& bytes) {
                bytes.replace(Sha256OfBytes(contents.value(arg)).toUtf8(), arg2.toUtf8());
            });
#ifndef Q_OS_WIN
        } else if (verb == u"record") {
            const QString file = recordFile();
            QFile::remove(file);
            ok = arg == u"fifo" ? ::mkfifo(QFile::encodeName(file).constData(), 0600) == 0
                                : QFile::link(QStringLiteral("/dev/zero"), file);
#endif
        } else if (verb == u"lock") {
            const QString lock = m_root->filePath(QStringLiteral("data/tessaroon/originals/lock"));
            ok = arg == u"empty"       ? writeFile(lock, {})
                 : arg == u"elsewhere" ? writeFile(lock, "4242\ntessaroon\nanother-computer\n")
                                       : QDir().mkpath(lock);
        } else if (verb == u"game2") {
            ok = writeFile(m_root->filePath(QStringLiteral("game2/Soul.exe")), "MZ") &&
                 writeFile(m_root->filePath(QStringLiteral("game2/Music/battle.mp3")), m_original);
        } else if (verb == u"copy") {
            std::error_code error;
            std::filesystem::copy(QFileInfo(m_root->filePath(arg)).filesystemFilePath(),
                                  QFileInfo(m_root->filePath(arg2)).filesystemFilePath(),
                                  std::filesystem::copy_options::recursive, error);
            ok = !error;
        } else if (verb == u"move") {
            ok = QDir(m_root->path()).rename(arg, arg2);
        } else if (verb == u"newline") {
            ok = writeFile(m_root->filePath(QStringLiteral("game/Music/a\nb.mp3")), m_original);
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
        QVERIFY2(ok, qPrintable(step + QStringLiteral(": ") + last.err));
    }
}

// Two restores of every track at once: each track is restored once, and both
// say they succeeded (one finds the other's work done).
void CommandLineTest::twoRestoreAllsAtOnceBothSucceed() {
    const QStringList game{QStringLiteral("--game"), m_root->filePath(QStringLiteral("game"))};
    for (const char* track : {"battle.mp3", "Town.MP3"})
        QCOMPARE(run(game + QStringList{QStringLiteral("--replace"), QString::fromLatin1(track),
                                        QStringLiteral("--with"),
                                        m_root->filePath(QStringLiteral("songs/boss.mp3"))})
                     .code,
                 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_root->filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("TESSAROON_DATA_DIR"),
               m_root->filePath(QStringLiteral("data/tessaroon")));
    QProcess first;
    QProcess second;
    for (QProcess* process : {&first, &second}) {
        process->setProcessEnvironment(env);
        process->start(kProgram, game + QStringList{QStringLiteral("--restore-all")});
    }
    for (QProcess* process : {&first, &second}) {
        QVERIFY(process->waitForFinished(60000));
        QVERIFY2(process->exitCode() == 0, process->readAllStandardError().constData());
    }
    QVERIFY(readFile(battle()) == m_original);
    QVERIFY(readFile(m_root->filePath(QStringLiteral("game/Music/Town.MP3"))) == mp3Bytes(20000));
}

// A record that does not fit (here a file size limit, as a full disk would)
// is never left half written: the moved game's new record is written whole or
// not at all, and the next run adopts the old one as if nothing happened.
void CommandLineTest::recordIsNeverHalfWritten() {
#ifdef Q_OS_WIN
    QSKIP("no file size limit for a child process on Windows");
#else
    QCOMPARE(run({QStringLiteral("--game"), QStringLiteral("{game}"), QStringLiteral("--replace"),
                  QStringLiteral("battle.mp3"), QStringLiteral("--with"),
                  QStringLiteral("{songs}/boss.mp3")})
                 .code,
             0);
    QVERIFY(QDir(m_root->path()).rename(QStringLiteral("game"), QStringLiteral("moved")));
    const QString records = m_root->filePath(QStringLiteral("data/tessaroon/originals/games"));
    const QStringList before = filesUnder(records);
    QCOMPARE(before.size(), 1);
    QVERIFY(QFileInfo(before[0]).size() > 300);

    QProcess limited;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_root->filePath(QStringLiteral("data")));
    limited.setProcessEnvironment(env);
    // Room for the lock files, not for a record; a write past it fails with
    // EFBIG instead of ending the process.
    limited.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{200, 200};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    limited.start(kProgram, {QStringLiteral("--game"), m_root->filePath(QStringLiteral("moved")),
                             QStringLiteral("--list")});
    QVERIFY(limited.waitForFinished(60000));
    QCOMPARE(filesUnder(records), before);

    const Run listed =
        run({QStringLiteral("--game"), QStringLiteral("{root}/moved"), QStringLiteral("--list")});
    QCOMPARE(listed.code, 0);
    QCOMPARE(listed.out, QStringLiteral("battle.mp3\t已替换\nTown.MP3\n"));
    QCOMPARE(run({QStringLiteral("--game"), QStringLiteral("{root}/moved"),
                  QStringLiteral("--restore"), QStringLiteral("battle.mp3")})
                 .code,
             0);
    QVERIFY(readFile(m_root->filePath(QStringLiteral("moved/Music/battle.mp3"))) == m_original);
#endif
}

// The entry an unpacked folder adds to the application menu runs this very
// program and shows its icon; taking it away leaves nothing behind, and a
// data folder that cannot hold it is named.
void CommandLineTest::menuEntryPointsAtTheProgramWhereItIs() {
#ifdef Q_OS_WIN
    QSKIP("Windows has an installer and no desktop entries");
#else
    const QString data = m_root->filePath(QStringLiteral("menu data"));
    const Run installed = run({QStringLiteral("--install-desktop-entry")}, kProgram, data);
    QCOMPARE(installed.code, 0);
    const QString entry = data + QStringLiteral("/applications/tessaroon.desktop");
    QCOMPARE(installed.out, Texts::desktopEntryInstalled(entry) + u'\n');
    const QStringList lines = QString::fromUtf8(readFile(entry)).split(u'\n');
    const QString program = QFileInfo(kProgram).canonicalFilePath();
    QVERIFY(lines.contains(QStringLiteral("Exec=") + DesktopEntry::execArgument(program)));
    const QString icon = data + QStringLiteral("/icons/hicolor/256x256/apps/tessaroon.png");
    QVERIFY(lines.contains(QStringLiteral("Icon=") + icon));
    QVERIFY(readFile(icon).startsWith("\x89PNG"));
    if (const QString validator =
            QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        !validator.isEmpty()) {
        QProcess validate;
        validate.start(validator, {entry});
        QVERIFY(validate.waitForFinished(30000));
        QVERIFY2(validate.exitCode() == 0, validate.readAllStandardOutput().constData());
    }
    QCOMPARE(run({QStringLiteral("--install-desktop-entry"), QStringLiteral("--game"),
                  QStringLiteral("{game}")},
                 kProgram, data)
                 .code,
             2);

    const Run removed = run({QStringLiteral("--remove-desktop-entry")}, kProgram, data);
    QCOMPARE(removed.out, Texts::kDesktopEntryRemoved + u'\n');
    QVERIFY(!QFileInfo::exists(entry) && !QFileInfo::exists(icon));
    QCOMPARE(run({QStringLiteral("--remove-desktop-entry")}, kProgram, data).out,
             Texts::kNoDesktopEntry + u'\n');

    // A file where the menu's folder should be.
    const QString blocked = m_root->filePath(QStringLiteral("blocked data"));
    QVERIFY(writeFile(blocked + QStringLiteral("/applications"), "not a folder"));
    const Run refused = run({QStringLiteral("--install-desktop-entry")}, kProgram, blocked);
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains(blocked + QStringLiteral("/applications")),
             qPrintable(refused.err));
#endif
}

void CommandLineTest::menuEntryQuotesItsPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << QStringLiteral("/opt/t/tessaroon")
                           << QStringLiteral("\"/opt/t/tessaroon\"");
    QTest::newRow("space") << QStringLiteral("/home/d/My Games/tessaroon")
                           << QStringLiteral("\"/home/d/My Games/tessaroon\"");
    QTest::newRow("reserved") << QStringLiteral("/a\"b`c$d\\e")
                              << QStringLiteral("\"/a\\\\\"b\\\\`c\\\\$d\\\\\\e\"");
    QTest::newRow("field code") << QStringLiteral("/100%/t") << QStringLiteral("\"/100%%/t\"");
}

void CommandLineTest::menuEntryQuotesItsPath() {
    QFETCH(QString, path);
    QFETCH(QString, exec);
    QCOMPARE(DesktopEntry::execArgument(path), exec);
}

// One game, one record, one set of marks, under every spelling of its folder
// on the disks players keep games on; a disk that keeps no owners takes
// replacements as any other.
void CommandLineTest::oneGameOnEveryDisk_data() {
    QTest::addColumn<QString>("volume");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("other");
#ifdef Q_OS_WIN
    QTest::newRow("this system's folders")
        << QStringLiteral("here") << QStringLiteral("Games/Orvendel")
        << QStringLiteral("games/ORVENDEL");
#else
    for (const MountedVolume::Kind kind :
         {MountedVolume::Kind::ExFat, MountedVolume::Kind::NtfsIgnoringCase}) {
        QTest::newRow(qPrintable(MountedVolume::nameOf(kind)))
            << MountedVolume::nameOf(kind) << QStringLiteral("Games/Orvendel")
            << QStringLiteral("games/ORVENDEL");
    }
    // fusefat is spelled one way only here: what it shows is ownership.
    QTest::newRow("FAT") << MountedVolume::nameOf(MountedVolume::Kind::Fat)
                         << QStringLiteral("Games/Orvendel") << QStringLiteral("Games/Orvendel");
#endif
}

void CommandLineTest::oneGameOnEveryDisk() {
    QFETCH(QString, volume);
    QFETCH(QString, typed);
    QFETCH(QString, other);
    GAME_VOLUME_OR_SKIP(where, volume);
    const QString& root = where.root;
    makeGameAt(root + u'/' + typed);
    const QString first = root + u'/' + typed;
    const QString second = root + u'/' + other;
    QVERIFY(writeFile(m_root->filePath(QStringLiteral("songs/second.mp3")), mp3Bytes(23000, 's')));

    const Run replaced = run({QStringLiteral("--game"), first, QStringLiteral("--replace"),
                              QStringLiteral("town.mp3"), QStringLiteral("--with"),
                              QStringLiteral("{songs}/boss.mp3")});
    QCOMPARE(replaced.err, QString());
    QCOMPARE(replaced.out, QStringLiteral("替换成功\n"));
    QCOMPARE(replaced.code, 0);
    const Run listed = run({QStringLiteral("--game"), second, QStringLiteral("--list")});
    QCOMPARE(listed.out, QStringLiteral("battle.mp3\ntown.mp3\t已替换\n"));
    QCOMPARE(run({QStringLiteral("--game"), second, QStringLiteral("--replace"),
                  QStringLiteral("town.mp3"), QStringLiteral("--with"),
                  QStringLiteral("{songs}/second.mp3")})
                 .code,
             0);
    QCOMPARE(records().size(), 1);
    const Run restored = run({QStringLiteral("--game"), second, QStringLiteral("--restore"),
                              QStringLiteral("town.mp3")});
    QCOMPARE(restored.out, QStringLiteral("已还原原始音乐\n"));
    QCOMPARE(restored.code, 0);
    QVERIFY(readFile(second + QStringLiteral("/music/town.mp3")) == m_original);
    QCOMPARE(records(), QStringList{});
}

// On exFAT a tag editor's in-place edit keeps the identity; a restore still
// refuses to write over it unseen, and writes over it only when told to,
// keeping it first.
void CommandLineTest::anEditKeepingSizeAndTimeIsKeptFirst() {
    MOUNT_OR_SKIP(volume, MountedVolume::Kind::ExFat);
    const QString game = makeGameAt(volume.path() + QStringLiteral("/Orvendel"));
    const QString town = game + QStringLiteral("/music/town.mp3");
    QCOMPARE(run({QStringLiteral("--game"), game, QStringLiteral("--replace"),
                  QStringLiteral("town.mp3"), QStringLiteral("--with"),
                  QStringLiteral("{songs}/boss.mp3")})
                 .code,
             0);
    QByteArray edited = m_replacement;
    edited[edited.size() - 10] = char(edited[edited.size() - 10] ^ 0x55);
    QVERIFY(rewriteKeepingTime(town, edited));
    const QStringList restore{QStringLiteral("--game"), game, QStringLiteral("--restore"),
                              QStringLiteral("town.mp3")};
    const Run refused = run(restore);
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("被改动过")), qPrintable(refused.err));
    QVERIFY(readFile(town) == edited);
    const Run overwritten = run(restore + QStringList{QStringLiteral("--overwrite")});
    QCOMPARE(overwritten.code, 0);
    QVERIFY(readFile(town) == m_original);
    // The edit is kept, as an older version of the track.
    QCOMPARE(
        filesUnder(m_root->filePath(QStringLiteral("data/tessaroon/originals/objects"))).size(), 1);
}

// An updater that deletes town.mp3 and writes TOWN.mp3 with the same bytes
// wrote the same track as the game sees it: the mark follows the name.
void CommandLineTest::aTrackRenamedInLetterCaseKeepsItsMark_data() {
    QTest::addColumn<QString>("volume");
    QTest::newRow("this system's folders") << QStringLiteral("here");
#ifndef Q_OS_WIN
    QTest::newRow("exFAT") << MountedVolume::nameOf(MountedVolume::Kind::ExFat);
#endif
}

void CommandLineTest::aTrackRenamedInLetterCaseKeepsItsMark() {
    QFETCH(QString, volume);
    GAME_VOLUME_OR_SKIP(where, volume);
    const QString game = makeGameAt(where.root + QStringLiteral("/Orvendel"));
    QCOMPARE(run({QStringLiteral("--game"), game, QStringLiteral("--replace"),
                  QStringLiteral("town.mp3"), QStringLiteral("--with"),
                  QStringLiteral("{songs}/boss.mp3")})
                 .code,
             0);
    QVERIFY(QFile::remove(game + QStringLiteral("/music/town.mp3")));
    QVERIFY(writeFile(game + QStringLiteral("/music/TOWN.mp3"), m_replacement));
    QCOMPARE(run({QStringLiteral("--game"), game, QStringLiteral("--list")}).out,
             QStringLiteral("battle.mp3\nTOWN.mp3\t已替换\n"));
    const Run restored = run(
        {QStringLiteral("--game"), game, QStringLiteral("--restore"), QStringLiteral("town.mp3")});
    QCOMPARE(restored.out, QStringLiteral("已还原原始音乐\n"));
    QVERIFY(readFile(game + QStringLiteral("/music/TOWN.mp3")) == m_original);
}

// A replaced track that cannot be read (a folder in its place) is neither
// checked nor written by --reapply, and it says so, as --restore does.
void CommandLineTest::reapplyNamesATrackItCannotRead() {
    const QStringList game{QStringLiteral("--game"), QStringLiteral("{game}")};
    QCOMPARE(run(game + QStringList{QStringLiteral("--replace"), QStringLiteral("battle.mp3"),
                                    QStringLiteral("--with"), QStringLiteral("{songs}/boss.mp3")})
                 .code,
             0);
    QVERIFY(QFile::remove(battle()));
    QVERIFY(QDir().mkpath(battle()));
    const Run reapplied = run(game + QStringList{QStringLiteral("--reapply")});
    QCOMPARE(reapplied.code, 1);
    QVERIFY2(reapplied.err.contains(QStringLiteral("battle.mp3")), qPrintable(reapplied.err));
    QCOMPARE(reapplied.out, QString());
}

// A drive letter mapped onto a folder (subst, or a link in Wine's dosdevices)
// leads to the same game as the folder's own path. The mapping comes from
// the run: TESSAROON_TEST_MAPPED_DRIVE="T:=C:\mapped".
void CommandLineTest::aMappedDriveIsTheSameGame() {
    const QString mapping = qEnvironmentVariable("TESSAROON_TEST_MAPPED_DRIVE");
    const QString drive = mapping.section(u'=', 0, 0);
    const QString folder = mapping.section(u'=', 1);
    if (drive.isEmpty() || folder.isEmpty() || !QFileInfo(drive + u'/').isDir())
        QSKIP("no drive letter mapped onto a folder for this run (TESSAROON_TEST_MAPPED_DRIVE)");
    const QString name = QStringLiteral("Orvendel-%1").arg(QCoreApplication::applicationPid());
    const QString game = makeGameAt(folder + u'/' + name);
    const QString mapped = drive + u'/' + name;
    const auto removeGame = qScopeGuard([&] { QDir(game).removeRecursively(); });
    QCOMPARE(run({QStringLiteral("--game"), game, QStringLiteral("--replace"),
                  QStringLiteral("town.mp3"), QStringLiteral("--with"),
                  QStringLiteral("{songs}/boss.mp3")})
                 .code,
             0);
    QCOMPARE(run({QStringLiteral("--game"), mapped, QStringLiteral("--list")}).out,
             QStringLiteral("battle.mp3\ntown.mp3\t已替换\n"));
    const Run restored = run({QStringLiteral("--game"), mapped, QStringLiteral("--restore"),
                              QStringLiteral("town.mp3")});
    QCOMPARE(restored.out, QStringLiteral("已还原原始音乐\n"));
    QVERIFY(readFile(game + QStringLiteral("/music/town.mp3")) == m_original);
    QCOMPARE(records(), QStringList{});
}

// A Steam library deep in a folder: the music folder's path is past the
// 260 characters of Windows' old limit. It is listed, replaced and restored
// as any other.
void CommandLineTest::aMusicFolderPastMaxPathIsListed() {
    QString folder = m_root->filePath(QStringLiteral("deep"));
    while (folder.size() < 300)
        folder += QStringLiteral("/SteamLibrary-with-a-long-name-%1").arg(folder.size());
    const QString game = makeGameAt(folder + QStringLiteral("/Orvendel"));
    QVERIFY2(QFileInfo(game + QStringLiteral("/music/town.mp3")).isFile(), qPrintable(game));
    QVERIFY((game + QStringLiteral("/music")).size() > 300);
    const QStringList at{QStringLiteral("--game"), game};
    QCOMPARE(run(at + QStringList{QStringLiteral("--list")}).out,
             QStringLiteral("battle.mp3\ntown.mp3\n"));
    const Run replaced =
        run(at + QStringList{QStringLiteral("--replace"), QStringLiteral("town.mp3"),
                             QStringLiteral("--with"), QStringLiteral("{songs}/boss.mp3")});
    QCOMPARE(replaced.out, QStringLiteral("替换成功\n"));
    QCOMPARE(run(at + QStringList{QStringLiteral("--list")}).out,
             QStringLiteral("battle.mp3\ntown.mp3\t已替换\n"));
    QCOMPARE(run(at + QStringList{QStringLiteral("--restore"), QStringLiteral("town.mp3")}).code,
             0);
    QVERIFY(readFile(game + QStringLiteral("/music/town.mp3")) == m_original);
}

QTEST_MAIN(CommandLineTest)
#include "test_command_line.moc"
