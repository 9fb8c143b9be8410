// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The command line, run as its own process on real folders, the way a script
// or a Steam launch option runs it: no display, exit codes and texts checked.
#include "support/TestWindow.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {
const QString kProgram = QStringLiteral(TESSAROON_PROGRAM);
const QString kNotMp3 =
    QStringLiteral("替换失败：所选的文件不是有效的MP3音乐。原来的音乐没有改动。\n");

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

private:
    // Runs the program with `args`, where {game}, {songs} and {root} stand
    // for this test's folders.
    Run run(QStringList args, const QString& program = kProgram) {
        for (QString& arg : args)
            arg.replace(QStringLiteral("{game}"), m_root->filePath(QStringLiteral("game")))
                .replace(QStringLiteral("{songs}"), m_root->filePath(QStringLiteral("songs")))
                .replace(QStringLiteral("{root}"), m_root->path());
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No display of any kind: a window or a GUI application would fail.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_root->filePath(QStringLiteral("data")));
        process.setProcessEnvironment(env);
        process.start(program, args);
        if (!process.waitForFinished(60000))
            return {};
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
    QString battle() const { return m_root->filePath(QStringLiteral("game/Music/battle.mp3")); }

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
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");         // exact, or a part of it when it starts with "…"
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
        << QStringLiteral("battle.mp3\t已替换\nTown.MP3\n") << QString() << replacement;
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
        << 1 << QString() << kNotMp3 << original;
    QTest::newRow("source is the track")
        << QList<QStringList>{}
        << with({QStringLiteral("--replace"), QStringLiteral("battle.mp3"),
                 QStringLiteral("--with"), QStringLiteral("{game}/Music/battle.mp3")})
        << 1 << QString()
        << QStringLiteral("所选的MP3就是要替换的这首音乐本身,不用替换。音乐没有改动。\n")
        << original;
    QTest::newRow("unknown option") << QList<QStringList>{} << with({QStringLiteral("--bogus")})
                                    << 2 << QString() << QStringLiteral("…bogus") << original;
    QTest::newRow("--replace without --with")
        << QList<QStringList>{} << with({QStringLiteral("--replace"), QStringLiteral("battle.mp3")})
        << 2 << QString() << QStringLiteral("--replace 和 --with 要一起用。 用 --help 查看用法。\n")
        << original;
    QTest::newRow("no action") << QList<QStringList>{} << game << 2 << QString()
                               << QStringLiteral("…--restore-all") << original;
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
    for (const char* option :
         {"--game", "--list", "--replace", "--with", "--restore", "--restore-all"})
        QVERIFY2(help.out.contains(QString::fromLatin1(option)), option);
}

QTEST_MAIN(CommandLineTest)
#include "test_command_line.moc"
