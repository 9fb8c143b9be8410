// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/SafeFileCopier.h"
#include "platform/player/SinkAudioService.h"
#include "support/SoundServer.h"
#include "support/TestWindow.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
// TESSAROON_FIXTURES must expand to a string literal, because the compiler joins it to
// "/tone.mp3".
const QString kTone = QStringLiteral(TESSAROON_FIXTURES "/tone.mp3");

// The point is in viewport coordinates, so a click there must go to list->viewport() or be mapped
// first. The row must already exist.
QPoint rowCentre(QTreeWidget* list, int row) {
    return list->visualItemRect(list->topLevelItem(row)).center();
}

// The real window with real playback and the real copier, for what only a
// real player shows.
struct RealCopier {
    SafeFileCopier realCopier;
};
// Bases are constructed in the order listed, so RealCopier comes first: realCopier is then alive
// before WindowUnderTest receives it and outlives it on destruction. Swapping the bases would
// break that.
class PlayingWindow : private RealCopier, public WindowUnderTest<SinkAudioService> {
public:
    PlayingWindow() : WindowUnderTest(realCopier) {}
    // Only `row` is chosen afterwards.
    void chooseRow(int row) {
        mp3List()->clearSelection();
        // The qualified name is needed: a plain chooseRow(row) would call this function again
        // without end.
        WindowUnderTest::chooseRow(row);
    }
};
} // namespace

// Tests built on TestWindow read back from test.audio what the window asked of its audio service,
// in plays and calls. The two built on PlayingWindow run SinkAudioService itself. Each test builds
// its own window, so m_sound is all they share.
class PreviewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void previewGameTrackPath_data();
    void previewGameTrackPath();
    void previewListedMp3Path_data();
    void previewListedMp3Path();
    void clickInTheListStops_data();
    void clickInTheListStops();
    void doubleClickPlaysAndKeepsPlaying();
    void realPlaybackStartsAndStops();
    void unplayablePathsStaySilent();

private:
    SoundServer m_sound;
};

void PreviewTest::initTestCase() {
    // A failure in initTestCase keeps Qt Test from running any of the other tests, whereas
    // cannotPlay() later skips just the one test that needs audible progress.
    QVERIFY2(m_sound.error().isEmpty(), qPrintable(m_sound.error()));
}

void PreviewTest::previewGameTrackPath_data() {
    QTest::addColumn<QString>("gameFolder");
    QTest::addColumn<QString>("track");
    QTest::addColumn<QString>("played");
    // With the system's separators, as the game folder is kept.
    const auto n = [](const char* path) {
        return QDir::toNativeSeparators(QString::fromUtf8(path));
    };
    // The expected path is the folder, then "/music/", then the track, with nothing collapsed:
    // "/games/orvendel/" therefore gives a double separator before "music".
    QTest::newRow("folder ends in separator")
        << n("/games/orvendel/") << "battle.mp3" << n("/games/orvendel//music/battle.mp3");
    QTest::newRow("folder without separator")
        << n("/games/orvendel") << "battle.mp3" << n("/games/orvendel/music/battle.mp3");
    QTest::newRow("no folder accepted yet") << QString() << "battle.mp3" << n("/music/battle.mp3");
    // With no track the path stops after "music/", and one play is still expected.
    QTest::newRow("no track listed")
        << n("/games/orvendel/") << QString() << n("/games/orvendel//music/");
}

void PreviewTest::previewGameTrackPath() {
    QFETCH(QString, gameFolder);
    QFETCH(QString, track);
    QFETCH(QString, played);
    UnusedCopier copier;
    TestWindow test(copier);
    test.globals.GameFolder = gameFolder;
    if (!track.isEmpty())
        test.window.appendTrack(track);

    test.window.show();
    QTest::mouseClick(test.button(2), Qt::LeftButton);

    // The size is checked first because a failed QCOMPARE leaves the function, so plays[0] is
    // never read from an empty list.
    QCOMPARE(test.audio.plays.size(), size_t(1));
    QCOMPARE(test.audio.plays[0].path, played);
    QCOMPARE(test.audio.plays[0].count, 10);
    QVERIFY(test.ui.messages.empty());
}

void PreviewTest::previewListedMp3Path_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("played");
    QTest::newRow("second row") << 1 << "/songs/b.mp3";
    // -1 makes the test skip chooseRow, leaving the rows added but none chosen.
    QTest::newRow("no current row") << -1 << "";
}

void PreviewTest::previewListedMp3Path() {
    QFETCH(int, row);
    QFETCH(QString, played);
    UnusedCopier copier;
    TestWindow test(copier);
    for (const char* path : {"/songs/a.mp3", "/songs/b.mp3"})
        test.window.setMp3RowText(test.window.appendMp3Row(), QString::fromLatin1(path));
    if (row >= 0)
        test.chooseRow(row);

    PreviewListedMp3(test.context());

    QCOMPARE(test.audio.plays.size(), size_t(1));
    QCOMPARE(test.audio.plays[0].path, played);
    QCOMPARE(test.audio.plays[0].count, 10);
    QVERIFY(test.ui.messages.empty());
}

void PreviewTest::clickInTheListStops_data() {
    QTest::addColumn<bool>("onRow");
    QTest::newRow("on a row") << true;
    QTest::newRow("below the rows") << false;
}

void PreviewTest::clickInTheListStops() {
    QFETCH(bool, onRow);
    UnusedCopier copier;
    TestWindow test(copier);
    test.window.setMp3RowText(test.window.appendMp3Row(), QStringLiteral("/songs/a.mp3"));
    test.window.show();
    QTreeWidget* list = test.mp3List();
    // The second point lies 5 pixels above the viewport's bottom edge, which is blank only while
    // the viewport is taller than the single row.
    const QPoint where = onRow ? rowCentre(list, 0) : QPoint(20, list->viewport()->height() - 5);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, where);
    // Comparing the whole list also rules out a second stop or a play.
    QCOMPARE(test.audio.calls, QStringList{QStringLiteral("stop")});
}

void PreviewTest::doubleClickPlaysAndKeepsPlaying() {
    UnusedCopier copier;
    TestWindow test(copier);
    for (const char* path : {"/songs/a.mp3", "/songs/b.mp3"})
        test.window.setMp3RowText(test.window.appendMp3Row(), QString::fromLatin1(path));
    test.window.show();
    // The click goes to the native window, so that window must be on screen before positions are
    // worked out and events sent.
    QVERIFY(QTest::qWaitForWindowExposed(&test.window));
    QTreeWidget* list = test.mp3List();
    // Through the window, so the press, release, press, double-click, release
    // arrive as they do from a real mouse.
    const QPoint onRow = list->viewport()->mapTo(&test.window, rowCentre(list, 1));
    QTest::mouseDClick(test.window.windowHandle(), Qt::LeftButton, {}, onRow);

    QVERIFY(!test.audio.calls.isEmpty());
    // Only the last call is checked, since the first press of the double-click may bring stops of
    // its own.
    QCOMPARE(test.audio.calls.back(), QStringLiteral("play")); // no stop after the play
    QCOMPARE(test.audio.plays.back().path, QStringLiteral("/songs/b.mp3"));
    QCOMPARE(test.window.currentMp3Row(), 1);
}

void PreviewTest::realPlaybackStartsAndStops() {
    if (const QString reason = m_sound.cannotPlay(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    QTemporaryDir dir;
    const QString game = dir.path() + QStringLiteral("/game/");
    QVERIFY(writeFile(game + QStringLiteral("music/battle.mp3"), readFile(kTone)));
    const QByteArray replacement = readFile(QStringLiteral(TESSAROON_FIXTURES "/tagged.mp3"));
    QVERIFY(writeFile(dir.path() + QStringLiteral("/new.mp3"), replacement));
    PlayingWindow test;
    test.globals.GameFolder = game;
    test.window.appendTrack(QStringLiteral("battle.mp3"));
    test.window.setMp3RowText(test.window.appendMp3Row(), dir.path() + QStringLiteral("/new.mp3"));

    PreviewGameTrack(test.context());
    // A position past 200 shows that playback advances, not merely that it was requested. It is
    // polled for up to 10 seconds, while the stop below must take effect at once.
    QTRY_VERIFY_WITH_TIMEOUT(test.audio.position() > 200, 10000);
    StopPreview(test.context());
    QVERIFY(!test.audio.isPlaying());

    // Playback is started again and StopPreview is not called, so the replacement happens after a
    // preview that was left running.
    PreviewGameTrack(test.context());
    QTRY_VERIFY_WITH_TIMEOUT(test.audio.position() > 200, 10000);
    test.chooseRow(0);
    ReplaceTrack(test.context());
    QVERIFY(!test.audio.isPlaying());
    QCOMPARE(test.ui.messages.back().text, QStringLiteral("替换成功"));
    QCOMPARE(readFile(game + QStringLiteral("music/battle.mp3")), replacement);
}

void PreviewTest::unplayablePathsStaySilent() {
    QTemporaryDir dir;
    QByteArray noise(8192, '\0');
    // Repeatable noise: the conversion to char keeps the low 8 bits, so i = 0, 1, 2, 3 give bytes
    // 13, 110, 207 and 48 (304 - 256). As 97 is odd, all 256 values occur before the pattern
    // repeats.
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char(i * 97 + 13);
    QVERIFY(writeFile(dir.path() + QStringLiteral("/noise.mp3"), noise));
    PlayingWindow test;
    test.window.show();
    // Rows 0 to 2 are a file of noise, a folder and a missing file. The loop below counts to 3, so
    // a path added here needs that bound raised.
    for (const QString& path : {dir.path() + QStringLiteral("/noise.mp3"), dir.path(),
                                dir.path() + QStringLiteral("/missing.mp3")})
        test.window.setMp3RowText(test.window.appendMp3Row(), path);

    for (int row = 0; row < 3; ++row) {
        test.chooseRow(row);
        PreviewListedMp3(test.context());
        QTest::qWait(300); // the player finds out it cannot play
        StopPreview(test.context());
        QVERIFY(test.ui.messages.empty());
    }
    // The window still answers the next click straight away.
    test.mp3List()->clearSelection();
    QTest::mouseClick(test.window.findChild<QPushButton*>(QStringLiteral("按钮4")), Qt::LeftButton);
    // The loop left no messages, so the one counted here comes from this click, and it is there
    // without any wait.
    QCOMPARE(test.ui.messages.size(), size_t(1));
}

// Supplies main() and creates the application object before PreviewTest, as widgets cannot be
// built without one.
QTEST_MAIN(PreviewTest)
#include "test_preview.moc"
