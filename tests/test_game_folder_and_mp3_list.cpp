// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/TestWindow.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {
// The expected texts are written out here, and QCOMPARE matches them exactly, so any change of
// wording in the window fails these tests. The first goes with a cancelled choice, the second with
// a folder in which soul.exe is not found.
const QString kEmptyFolder = QStringLiteral("游戏目录不正确或者为空！");
const QString kWrongFolder = QStringLiteral("游戏目录错误！");
const QString kErrorTitle = QStringLiteral("出错了");
const QString kGameDialogTitle = QStringLiteral("请选择Orvendel所在的目录");
const QString kMp3DialogTitle = QStringLiteral("请选择存放MP3的文件夹");
} // namespace

// Drives the two folder choices of the window, the game's folder and a folder of songs, without
// real dialogs. Each test that opens a TestWindow queues its answers in ui.folderAnswers, runs
// ChooseGameFolder or AddMp3sToList (directly or by a click), then compares the widgets, the
// globals and the recorded messages and listings. One dialog uses up one answer, so their order
// must follow the calls. The folder tree in m_dir is made once and shared, so a test that needs
// other files makes a folder of its own.
class GameFolderAndMp3ListTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots, and runs each slot ending in _data to supply
    // the rows of the test it is named after.
    void initTestCase();
    void chooseGameFolder_data();
    void chooseGameFolder();
    void refusalsKeepTheAcceptedFolder();
    void anotherFolderReplacesTheTracks();
    void separatorIsInPlaceBeforeOtherHandlersRun();
    void rootFolderIsJoinedUnchanged();
    void addMp3s_data();
    void addMp3s();
    void mp3RowsAccumulateAcrossFolders();
    void buttonsRunTheirHandlers();
    void namesThatAreNotUtf8AreCounted_data();
    void namesThatAreNotUtf8AreCounted();
    void aFolderThatCannotBeListedIsSaid_data();
    void aFolderThatCannotBeListedIsSaid();

private:
    // As the window shows paths: with the system's separators.
    QString path(const char* relative) const {
        // The parts are joined but not cleaned, so a trailing slash survives: path("game") and
        // path("game/") differ by just the separator that many checks are about.
        return QDir::toNativeSeparators(m_dir.path() + u'/' + QString::fromUtf8(relative));
    }
    QTemporaryDir m_dir;
};

void GameFolderAndMp3ListTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    writeFile(path("game/soul.exe"));
    // Mixed case and numbers test the filter and the order: Battle.MP3 must be listed despite its
    // capitals, track2 must come before track10, and readme.txt must stay out.
    for (const char* name : {"town.mp3", "Battle.MP3", "track10.mp3", "track2.mp3", "readme.txt"})
        writeFile(path("game/music/") + QString::fromLatin1(name), "track");
    // A folder whose name ends in .mp3 matches the pattern but is no track; the expected lists
    // leave it out.
    QDir().mkpath(path("game/music/x.mp3"));
    writeFile(path("game2/soul.exe"));
    writeFile(path("game2/music/other.mp3"));
    // Accepted as a game because soul.exe is there, though it has no music folder. The next one,
    // plain, is the opposite case: it exists but lacks soul.exe.
    writeFile(path("silent/soul.exe"));
    writeFile(path("plain/readme.txt"));

    // Written out of order, so that a.mp3 coming first in the list is due to sorting; the third
    // name has spaces and a character outside ASCII.
    for (const char* name : {"b.mp3", "a.mp3", "my song 一.mp3", "cover.jpg"})
        writeFile(path("songs/") + QString::fromUtf8(name), "song");
    writeFile(path("more/c.MP3"));
    QDir().mkpath(path("nothing"));
}

void GameFolderAndMp3ListTest::chooseGameFolder_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("editText");
    QTest::addColumn<QString>("gameFolder");
    QTest::addColumn<QStringList>("tracks");
    // How many times a folder is listed: 0 for a refused choice, 1 for an accepted one.
    QTest::addColumn<int>("searches");

    const QStringList tracks = {QStringLiteral("Battle.MP3"), QStringLiteral("town.mp3"),
                                QStringLiteral("track2.mp3"), QStringLiteral("track10.mp3")};
    // An empty answer stands for a cancelled dialog.
    QTest::newRow("cancelled") << QString() << kEmptyFolder << QString() << QString()
                               << QStringList() << 0;
    QTest::newRow("no soul.exe") << path("plain") << kWrongFolder << QString() << QString()
                                 << QStringList() << 0;
    // No folder "gone" is ever made; it gets the same message as a folder without soul.exe.
    QTest::newRow("missing folder")
        << path("gone") << kWrongFolder << QString() << QString() << QStringList() << 0;
    // The edit keeps the answer as chosen, while GameFolder gains a closing separator. The next
    // row already has one and must not get a second.
    QTest::newRow("game") << path("game") << QString() << path("game") << path("game/") << tracks
                          << 1;
    QTest::newRow("game with separator")
        << path("game/") << QString() << path("game/") << path("game/") << tracks << 1;
    QTest::newRow("game without music")
        << path("silent") << QString() << path("silent") << path("silent/") << QStringList() << 1;
}

void GameFolderAndMp3ListTest::chooseGameFolder() {
    QFETCH(QString, answer);
    QFETCH(QString, message);
    QFETCH(QString, editText);
    QFETCH(QString, gameFolder);
    QFETCH(QStringList, tracks);
    QFETCH(int, searches);

    UnusedCopier copier;
    TestWindow test(copier);
    test.ui.folderAnswers << answer;
    ChooseGameFolder(test.context());

    QCOMPARE(test.ui.dialogTitles, QStringList{kGameDialogTitle});
    if (message.isEmpty()) {
        QVERIFY(test.ui.messages.empty());
    } else {
        QCOMPARE(test.ui.messages.size(), size_t(1));
        QCOMPARE(test.ui.messages[0].text, message);
        QCOMPARE(test.ui.messages[0].flags, 16);
        QCOMPARE(test.ui.messages[0].title, kErrorTitle);
    }
    QCOMPARE(test.folderEdit()->text(), editText);
    QCOMPARE(test.globals.GameFolder, gameFolder);
    QCOMPARE(test.trackNames(), tracks);
    // A combo box without entries has the index -1; otherwise the first track is selected.
    QCOMPARE(test.tracks()->currentIndex(), tracks.isEmpty() ? -1 : 0);
    QCOMPARE(test.files.listedFolders.size(), searches);
    if (searches)
        QCOMPARE(test.files.listedFolders,
                 QStringList{gameFolder + QDir::toNativeSeparators(QStringLiteral("music/*.mp3"))});
}

void GameFolderAndMp3ListTest::refusalsKeepTheAcceptedFolder() {
    UnusedCopier copier;
    TestWindow test(copier);
    test.ui.folderAnswers << path("game") << path("plain") << QString();
    ChooseGameFolder(test.context());
    const QStringList tracks = test.trackNames();
    // Moved away from the first track, so that the index 0 expected after each refusal can only
    // come from a reset.
    test.tracks()->setCurrentIndex(2);

    // Same order as the queued answers: path("plain") is the wrong folder, the empty string the
    // cancelled choice.
    for (const QString& refusal : {kWrongFolder, kEmptyFolder}) {
        ChooseGameFolder(test.context());
        QCOMPARE(test.ui.messages.back().text, refusal);
        // The edit is emptied by a refusal, although GameFolder and the tracks stay.
        QCOMPARE(test.folderEdit()->text(), QString());
        QCOMPARE(test.globals.GameFolder, path("game/"));
        QCOMPARE(test.trackNames(), tracks);
        QCOMPARE(test.tracks()->currentIndex(), 0); // set to the first track in every case
    }
    QCOMPARE(test.files.listedFolders.size(), 1); // refusals list nothing
}

void GameFolderAndMp3ListTest::anotherFolderReplacesTheTracks() {
    UnusedCopier copier;
    TestWindow test(copier);
    test.ui.folderAnswers << path("game") << path("game") << path("game2");
    ChooseGameFolder(test.context());
    ChooseGameFolder(test.context());
    QCOMPARE(test.trackNames().size(), 4); // the same folder twice lists it once
    ChooseGameFolder(test.context());
    QCOMPARE(test.trackNames(), QStringList{QStringLiteral("other.mp3")});
    QCOMPARE(test.globals.GameFolder, path("game2/"));
}

void GameFolderAndMp3ListTest::separatorIsInPlaceBeforeOtherHandlersRun() {
    UnusedCopier copier;
    TestWindow test(copier);
    // game2 comes first, so that other.mp3 is in the list and would show up below if it were not
    // cleared in time.
    test.ui.folderAnswers << path("game2") << path("game");
    ChooseGameFolder(test.context());

    QString folderSeen;
    QStringList tracksSeen;
    // Set only after the first choice, so it sees just the second one. Each call overwrites the
    // last; if none came, folderSeen would stay empty and the first comparison would fail.
    test.ui.onEvents = [&](int) {
        folderSeen = test.globals.GameFolder;
        tracksSeen = test.trackNames();
    };
    ChooseGameFolder(test.context());
    QCOMPARE(folderSeen, path("game/"));
    QCOMPARE(tracksSeen, QStringList()); // no track of the previous game remains
}

void GameFolderAndMp3ListTest::rootFolderIsJoinedUnchanged() {
    UnusedCopier copier;
    TestWindow test(copier);
    // The root already ends in a separator, so the path expected below has two in a row,
    // "//soul.exe" on Unix.
    test.ui.folderAnswers << QDir::rootPath();
    ChooseGameFolder(test.context());
    // "/" or "C:\": the separator is added all the same.
    QCOMPARE(test.files.existenceChecks,
             QStringList{QDir::toNativeSeparators(QDir::rootPath() + QStringLiteral("/soul.exe"))});
}

void GameFolderAndMp3ListTest::addMp3s_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("mp3Folder");

    const QString songs = path("songs/");
    const QStringList rows = {songs + QStringLiteral("a.mp3"), songs + QStringLiteral("b.mp3"),
                              songs + QStringLiteral("my song 一.mp3")};
    QTest::newRow("folder") << path("songs") << rows << songs;
    QTest::newRow("folder with separator") << songs << rows << songs;
    QTest::newRow("cancelled") << QString() << QStringList() << QString();
    // Unlike a game folder, an empty or missing folder of songs is still stored, and without any
    // message.
    QTest::newRow("no mp3 files") << path("nothing") << QStringList() << path("nothing/");
    QTest::newRow("missing folder") << path("gone") << QStringList() << path("gone/");
}

void GameFolderAndMp3ListTest::addMp3s() {
    QFETCH(QString, answer);
    QFETCH(QStringList, rows);
    QFETCH(QString, mp3Folder);

    UnusedCopier copier;
    TestWindow test(copier);
    test.ui.folderAnswers << answer;
    AddMp3sToList(test.context());

    QCOMPARE(test.ui.dialogTitles, QStringList{kMp3DialogTitle});
    QCOMPARE(test.rows(), rows);
    QCOMPARE(test.globals.Mp3Folder, mp3Folder);
    QVERIFY(test.ui.messages.empty());
    QCOMPARE(test.files.listedFolders.size(), answer.isEmpty() ? 0 : 1);
    // Each row must serve as a path to a real file, spaces and Chinese characters included.
    for (const QString& row : rows)
        QVERIFY2(QFileInfo(row).isFile(), qPrintable(row));
}

void GameFolderAndMp3ListTest::mp3RowsAccumulateAcrossFolders() {
    UnusedCopier copier;
    TestWindow test(copier);
    // Three rows from songs, one from more, none from the cancelled choice and one from more again
    // make 5.
    test.ui.folderAnswers << path("songs") << path("more") << QString() << path("more");
    for (int run = 0; run < 4; ++run)
        AddMp3sToList(test.context());
    const QStringList rows = test.rows();
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[3], path("more/c.MP3"));
    QCOMPARE(rows[4], path("more/c.MP3"));        // the same folder again lists it again
    QCOMPARE(test.files.listedFolders.size(), 3); // not for the cancelled choice
}

void GameFolderAndMp3ListTest::buttonsRunTheirHandlers() {
    UnusedCopier copier;
    TestWindow test(copier);
    test.window.show();
    test.ui.folderAnswers << path("game") << path("songs");
    QTest::mouseClick(test.button(1), Qt::LeftButton);
    QTest::mouseClick(test.button(3), Qt::LeftButton);
    // The order of the titles shows that each button opened its own dialog. The extra parentheses
    // keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(test.ui.dialogTitles, (QStringList{kGameDialogTitle, kMp3DialogTitle}));
    QCOMPARE(test.tracks()->currentText(), QStringLiteral("Battle.MP3"));
    QCOMPARE(test.rows().size(), 3);
}

void GameFolderAndMp3ListTest::namesThatAreNotUtf8AreCounted_data() {
    QTest::addColumn<bool>("gameFolder");
    QTest::newRow("game's music folder") << true;
    QTest::newRow("MP3 folder") << false;
}

void GameFolderAndMp3ListTest::namesThatAreNotUtf8AreCounted() {
#ifdef Q_OS_WIN
    QSKIP("Windows names are UTF-16: none is a byte string that is not UTF-8");
#endif
    QFETCH(bool, gameFolder);
    // A separate folder, because the odd names made here would upset the listings and messages of
    // the tests that share m_dir.
    QTemporaryDir dir;
    // Declared after dir, so it is destroyed first, before QTemporaryDir does its own removal.
    const RemovedOnExit removed(dir.path());
    const QString folder = gameFolder ? dir.filePath(QStringLiteral("music")) : dir.path();
    writeFile(dir.filePath(QStringLiteral("soul.exe")));
    writeFile(folder + QStringLiteral("/战斗.mp3"));
    // Neither name is valid UTF-8: in the first, 0xb6 is a continuation byte with no lead byte
    // before it; in the second, 0xd2 needs a continuation byte and 0xf4 is none.
    for (const char* raw : {"\xd5\xbd\xb6\xb7.mp3", "\xd2\xf4\xc0\xd6.MP3"}) {
        const QByteArray path = QFile::encodeName(folder) + '/' + raw;
        // fopen takes the bytes as they are, whereas a QFile name would have to pass through a
        // QString, which cannot carry them unchanged.
        FILE* created = std::fopen(path.constData(), "w");
        QVERIFY(created);
        std::fclose(created);
    }
    UnusedCopier copier;
    TestWindow test(copier);
    test.ui.folderAnswers << dir.path();
    if (gameFolder)
        ChooseGameFolder(test.context());
    else
        AddMp3sToList(test.context());

    // Joined with commas, a list without a comma holds a single entry: the one file with a valid
    // name.
    const QString listed = (gameFolder ? test.trackNames() : test.rows()).join(u',');
    QVERIFY2(listed.endsWith(QStringLiteral("战斗.mp3")) && !listed.contains(u','),
             qPrintable(listed));
    // One message gives the count of both files, rather than one message for each.
    QCOMPARE(test.ui.messages.size(), size_t(1));
    QCOMPARE(test.ui.messages[0].text,
             QStringLiteral("有2个文件的名字不是UTF-8编码，无法列出。请先把它们改名。"));
    QCOMPARE(test.ui.messages[0].flags, 0);
    QCOMPARE(test.ui.messages[0].title, QStringLiteral("提示"));
}

// A listing cut short by a read error shows what it read, and says that the
// folder could not be read through, with where and why.
void GameFolderAndMp3ListTest::aFolderThatCannotBeListedIsSaid_data() {
    QTest::addColumn<bool>("gameFolder");
    QTest::newRow("the game's music folder") << true;
    QTest::newRow("a folder of songs") << false;
}

void GameFolderAndMp3ListTest::aFolderThatCannotBeListedIsSaid() {
    QFETCH(bool, gameFolder);
    UnusedCopier copier;
    TestWindow test(copier);
    const QString folder = gameFolder ? path("game/music") : path("songs");
    // The failure names the folder being listed, which for a game is its music folder and not the
    // folder chosen in the dialog.
    test.files.listingFails = {Failure::FolderUnlistable, QStringLiteral("Input/output error"),
                               folder};
    test.ui.folderAnswers << (gameFolder ? path("game") : path("songs"));
    if (gameFolder)
        ChooseGameFolder(test.context());
    else
        AddMp3sToList(test.context());
    // The entries read before the failure must still be shown, next to the error message.
    QVERIFY(!(gameFolder ? test.trackNames() : test.rows()).isEmpty());
    QCOMPARE(test.ui.messages.size(), size_t(1));
    QCOMPARE(test.ui.messages[0].text,
             QStringLiteral("无法读取文件夹%1。").arg(QDir::toNativeSeparators(folder)));
    QCOMPARE(test.ui.messages[0].flags, 16);
    QCOMPARE(test.ui.messages[0].title, kErrorTitle);
}

// Supplies main() with the application object that the window's widgets need.
QTEST_MAIN(GameFolderAndMp3ListTest)
#include "test_game_folder_and_mp3_list.moc"
