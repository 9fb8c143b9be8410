// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/BackgroundJob.h"
#include "core/FileDigest.h"
#include "core/SongFitting.h"
#include "platform/Mp3Encoder.h"
#include "platform/SafeFileCopier.h"
#include "platform/SongDecoder.h"
#include "session/Texts.h"
#include "support/EncodedSignal.h"
#include "support/StoreQueries.h"
#include "support/TestWindow.h"
#include "workflow/TrackWork.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <limits>
#include <thread>
#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif

namespace {
// The title that refusals and failed replacements share. A success is told under another title and
// with flags 0 instead of 16, so the tests below check text, flags and title together.
const QString kRefusalTitle = QStringLiteral("出错了兄弟");
const QString kNoRow = QStringLiteral("老兄,请选择上面的MP3文件呀,你不选怎么替换!");
// Text, not an MP3: most tests only need to recognise these bytes afterwards. A test that compares
// formats, such as songsOfAnotherFormatAreFitted, has to write a real MP3 over the track first.
const QByteArray kOldTrack = "the game's own track";

// A game folder with one track, and a folder of replacement songs.
class Scene : public GameFixture {
public:
    Scene() { makeGame(QStringLiteral("orvendel"), {{QStringLiteral("battle.mp3"), kOldTrack}}); }
    QString songPath(const char* name) const {
        return path(QStringLiteral("songs/") + QString::fromUtf8(name));
    }
};

// Lists the game, its track and the rows in the window, and chooses `row`.
void prepare(TestWindow& test, const Scene& scene, const QStringList& rows, int row = 0,
             const QString& trackName = QStringLiteral("battle.mp3")) {
    // The folder is set directly instead of through ChooseGameFolder, so nothing scans the disk
    // for tracks and the track's name is appended by hand. That lets a test list a track that does
    // not exist, or none at all.
    test.globals.GameFolder = scene.game();
    // Nothing here selects the track: the tests depend on the first name appended to the empty
    // list becoming the current one.
    if (!trackName.isEmpty())
        test.window.appendTrack(trackName);
    for (const QString& text : rows)
        test.window.setMp3RowText(test.window.appendMp3Row(), text);
    // A row of -1 leaves every listed song unchosen, which is a different case from an empty list.
    if (row >= 0)
        test.chooseRow(row);
}

} // namespace

// Each window test builds its own Scene, a copier and a TestWindow, calls ReplaceTrack and then
// checks four places: the messages, the track's bytes, the music folder's listing and the store.
// The copier sets the kind of test. UnusedCopier counts calls where no copy may start, SlowCopier
// keeps a copy under way while ui.onEvents acts in the middle of it, and SafeFileCopier does the
// real copying.
class TrackReplacementTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row that one adds, so the two have to be renamed together.
    void refusalsTouchNothing_data();
    void refusalsTouchNothing();
    void replacesTheTrackWithProgress();
    void refusesSourcesThatAreNotMp3_data();
    void refusesSourcesThatAreNotMp3();
    void progressComesOnTheCallersThreadInOrder();
    void progressPosition_data();
    void progressPosition();
    void progressRoutineLetsTheWindowRespond();
    void failuresKeepTheTrack_data();
    void failuresKeepTheTrack();
    void songChangedDuringCopyKeepsTheTrack_data();
    void songChangedDuringCopyKeepsTheTrack();
    void fullDiskKeepsTheTrack();
    void killedCopyLeavesNothingBehind();
    void controlsAreDisabledWhileCopying_data();
    void controlsAreDisabledWhileCopying();
    void clicksDuringACopyStartNothing();
    void closingDuringACopyKeepsTheTrack();
    void replacesThroughCaseInsensitiveNames_data();
    void replacesThroughCaseInsensitiveNames();
    void trackHeldByTheGameIsRefused();
    void replacesALinkedTrackByName();
    void readOnlyAndOverlongFailuresNameTheCause();
    void clickRunsReplaceTrack();
    void songsOfAnotherFormatAreFitted_data();
    void songsOfAnotherFormatAreFitted();
};

// The first three rows each take away one thing a replacement needs and leave the rest in place,
// so the message can only come from what is missing.
void TrackReplacementTest::refusalsTouchNothing_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("withGameFolder");
    QTest::addColumn<QString>("trackName");
    QTest::addColumn<QString>("rowText"); // empty: a real song
    QTest::addColumn<QString>("message");

    const QString battle = QStringLiteral("battle.mp3");
    QTest::newRow("no row") << -1 << true << battle << QString() << kNoRow;
    QTest::newRow("no game folder") << 0 << false << battle << QString()
                                    << QStringLiteral("老兄,请先点“打开”指定游戏目录,再来替换!");
    QTest::newRow("no track") << 0 << true << QString() << QString()
                              << QStringLiteral("老兄,请先选择要替换的音乐,再来替换!");
    const QString same =
        QStringLiteral("所选的MP3就是要替换的这首音乐本身,不用替换。音乐没有改动。");
    // The row text is appended to scene.game(), which supplies the separator in front of "music".
    QTest::newRow("the track itself")
        << 0 << true << battle << QStringLiteral("music/battle.mp3") << same;
    // As a string this differs from the track's path, yet it names the same file. Comparing the
    // two texts would let it through, and the song would be copied over itself.
    QTest::newRow("the track spelled otherwise")
        << 0 << true << battle << QStringLiteral("music//./battle.mp3") << same;
}

void TrackReplacementTest::refusalsTouchNothing() {
    QFETCH(int, row);
    QFETCH(bool, withGameFolder);
    QFETCH(QString, trackName);
    QFETCH(QString, rowText);
    QFETCH(QString, message);

    Scene scene;
    writeFile(scene.songPath("new.mp3"), mp3Bytes());
    UnusedCopier copier;
    TestWindow test(copier);
    const QString source = rowText.isEmpty() ? scene.songPath("new.mp3") : scene.game() + rowText;
    prepare(test, scene, {source}, row, trackName);
    // Cleared after prepare(), which sets the folder itself.
    if (!withGameFolder)
        test.globals.GameFolder = QString();

    ReplaceTrack(test.context());

    // The preview is stopped even when the replacement is then refused, and nothing else is asked
    // of the player.
    QCOMPARE(test.audio.calls, QStringList{QStringLiteral("stop")});
    QCOMPARE(test.ui.messages.size(), size_t(1));
    QCOMPARE(test.ui.messages[0].text, message);
    QCOMPARE(test.ui.messages[0].flags, 16);
    QCOMPARE(test.ui.messages[0].title, kRefusalTitle);
    QCOMPARE(copier.calls, 0);
    QCOMPARE(readFile(scene.track()), kOldTrack);
    // Refused before any work starts: the window does not even turn. (That a
    // song is the track is found by the work itself, which may take a turn or
    // two on a slow file system.)
    if (rowText.isEmpty())
        QCOMPARE(test.ui.eventTurns, 0);
}

void TrackReplacementTest::replacesTheTrackWithProgress() {
    Scene scene;
    // An odd size is no multiple of any even chunk size, so the last chunk is a partial one. A
    // copy that dropped it would fail the byte comparison below.
    const QByteArray song = mp3Bytes(9 * 1024 * 1024 + 7, 'a');
    writeFile(scene.songPath("new.mp3"), song);
    // Each chunk takes longer than a turn, so every chunk's share shows.
    SlowCopier copier;
    copier.chunkDelay = std::chrono::milliseconds(60);
    TestWindow test(copier);
    // The first row names a song that was never written. With row 1 chosen, taking the first row
    // by mistake would end in a failure instead of a success.
    prepare(test, scene, {scene.songPath("other.mp3"), scene.songPath("new.mp3")}, 1);

    QList<int> positions;
    // valueChanged is emitted only when the value really changes. Repeated positions therefore
    // never reach the list, which is why the check below can demand a strict rise.
    connect(test.progress(), &QProgressBar::valueChanged, this,
            [&positions](int value) { positions << value; });
    bool stoppedBeforeCopy = false;
    // Written again at every turn, so the last turn's answer stands: playback was stopped by then,
    // and stopped once.
    test.ui.onEvents = [&](int) { stoppedBeforeCopy = test.audio.stops == 1; };

    ReplaceTrack(test.context());

    QVERIFY(stoppedBeforeCopy);
    QCOMPARE(test.ui.messages.size(), size_t(1));
    QCOMPARE(test.ui.messages[0].text, QStringLiteral("替换成功"));
    QCOMPARE(test.ui.messages[0].flags, 0);
    QCOMPARE(test.ui.messages[0].title, QStringLiteral("提示"));
    QCOMPARE(readFile(scene.track()), song);
    // A temporary file left beside the track would show up in this listing.
    QCOMPARE(scene.musicFolder(), QStringList{QStringLiteral("battle.mp3")});
    // The song's bytes are kept under their digest, nothing else of them.
    QStringList kept = filesUnder(test.originals.root() + QStringLiteral("/objects"));
    kept.sort();
    // Two files are expected: the song and the track's old bytes. Both lists are sorted because
    // the order of the digests says nothing, and comparing whole lists also catches a file too
    // many.
    QStringList expected{test.originals.keptFilePath(Sha256OfBytes(song)),
                         test.originals.keptFilePath(Sha256OfBytes(kOldTrack))};
    expected.sort();
    QCOMPARE(kept, expected);
    // 0 is the bar's value already; then the chunks' shares, 100, and back to 0.
    QVERIFY2(positions.size() >= 4, qPrintable(QString::number(positions.size())));
    QCOMPARE(positions.at(positions.size() - 2), 100);
    QCOMPARE(positions.back(), 0);
    // The bound i + 1 leaves out the last entry, which is the drop back to 0. With positions 20,
    // 60, 100, 0 the loop compares 60 with 20 and 100 with 60, then stops.
    for (qsizetype i = 1; i + 1 < positions.size(); ++i)
        QVERIFY(positions[i] > positions[i - 1]);
    QCOMPARE(test.progress()->value(), 0);
}

void TrackReplacementTest::refusesSourcesThatAreNotMp3_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("0 bytes") << QByteArray();
    QTest::newRow("text") << QByteArray("lyrics, not music\n").repeated(100);
    // A video without sound to an FFmpeg that reads pictures, no known
    // format to one that reads sound alone (the Windows build's): the same
    // refusal either way, in one language, without the decoder's words.
    QTest::newRow("JPEG") << jpegBytes();
}

// The name ends in .mp3 in every row, so the refusal has to come from the bytes. It has to come
// before the copy as well, since the copier must not be called and the store must hold no entry
// for the game.
void TrackReplacementTest::refusesSourcesThatAreNotMp3() {
    QFETCH(QByteArray, bytes);
    Scene scene;
    writeFile(scene.songPath("fake.mp3"), bytes);
    UnusedCopier copier;
    TestWindow test(copier);
    prepare(test, scene, {scene.songPath("fake.mp3")});
    ReplaceTrack(test.context());
    QCOMPARE(test.ui.messages.size(), size_t(1));
    // The middle clause appears only in a build that can decode other formats, so the expected
    // text is put together from the same condition and the test holds in both builds.
    const QString expected =
        QStringLiteral("替换失败：所选的文件不是有效的MP3音乐%1。原来的音乐没有改动。")
            .arg(SongDecoder::available() ? QStringLiteral("，也不是能读的其他格式的音乐")
                                          : QString());
    QCOMPARE(test.ui.messages[0].text, expected);
    QCOMPARE(test.ui.messages[0].flags, 16);
    QCOMPARE(test.ui.messages[0].title, kRefusalTitle);
    QCOMPARE(copier.calls, 0);
    QCOMPARE(readFile(scene.track()), kOldTrack);
    QVERIFY(KeptTracksOf(test.originals, scene.game()).isEmpty());
}

// RunJobWhileWaiting runs the first function on another thread while the caller waits. The second
// receives the job's progress and the third is called between reports; both must run on the
// calling thread, because in the program they touch widgets.
void TrackReplacementTest::progressComesOnTheCallersThreadInOrder() {
    const auto caller = std::this_thread::get_id();
    std::vector<std::pair<std::int64_t, std::int64_t>> seen;
    bool otherThread = false;
    std::thread::id worker;
    const int result = RunJobWhileWaiting<int>(
        [&worker](JobProgress& job) {
            // Written by the worker and read only after RunJobWhileWaiting has returned the job's
            // result, so the two threads do not use it at once.
            worker = std::this_thread::get_id();
            // During this pause there is nothing to report. The first pair seen must still be (50,
            // 0), so the caller may not be handed an invented position in the meantime.
            std::this_thread::sleep_for(std::chrono::milliseconds(40)); // before any copy
            const CopyProgressRoutine report = job.copyRoutine();
            for (std::int64_t copied : {0, 10, 20, 30, 40, 50}) {
                report(50, copied);
                // The pause gives the caller time to pick up a value before the next one replaces
                // it. A busy machine may still miss some, so only three of the six reports are
                // demanded below.
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            return 7;
        },
        [&](std::int64_t total, std::int64_t copied) {
            // Collected with |= so that a single call on the wrong thread is remembered whatever
            // the later calls do.
            otherThread |= std::this_thread::get_id() != caller;
            seen.emplace_back(total, copied);
            return Progress::Continue;
        },
        [&] {
            otherThread |= std::this_thread::get_id() != caller;
            return Progress::Continue;
        });
    QCOMPARE(result, 7);
    QVERIFY(worker != caller);
    QVERIFY(!otherThread);
    QVERIFY(seen.size() >= 3);
    QCOMPARE(seen.front(), std::make_pair(std::int64_t(50), std::int64_t(0)));
    // Values in between may be skipped, but the final one may not, or the bar would stop short of
    // the end.
    QCOMPARE(seen.back(), std::make_pair(std::int64_t(50), std::int64_t(50)));
    // Equal neighbours are allowed: the same position may be passed on twice, but never a smaller
    // one after a larger.
    for (size_t i = 1; i < seen.size(); ++i)
        QVERIFY(seen[i].second >= seen[i - 1].second);
}

void TrackReplacementTest::progressPosition_data() {
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("transferred");
    QTest::addColumn<int>("position");
    const qint64 most = std::numeric_limits<qint64>::max();
    // The position is cut off and not rounded: 29 / 100 * 100 in doubles lands just under 29, so
    // 28 is the right answer here.
    QTest::newRow("29 of 100") << qint64(100) << qint64(29) << 28; // 28.999999999999996
    // With a total of 0 there is nothing to divide by. The position is 0 whatever was transferred,
    // as the next row shows with 5.
    QTest::newRow("nothing of nothing") << qint64(0) << qint64(0) << 0;
    QTest::newRow("something of nothing") << qint64(0) << qint64(5) << 0;
    QTest::newRow("start") << qint64(100) << qint64(0) << 0;
    QTest::newRow("done") << qint64(100) << qint64(100) << 100;
    QTest::newRow("a third") << qint64(3) << qint64(1) << 33;
    // Multiplying by 100 before dividing would overflow 64 bits here. In doubles the quotient
    // comes out as 0.5, which gives 50.
    QTest::newRow("half of the largest") << most << most / 2 << 50;
    QTest::newRow("all of the largest") << most << most << 100;
    // The true share is about 99.99999998, so rounding would show 100 with a byte still to come.
    // The size is also past what 32 bits can hold.
    QTest::newRow("6 GiB file, 1 byte short")
        << qint64(6) * 1024 * 1024 * 1024 << qint64(6) * 1024 * 1024 * 1024 - 1 << 99;
}

void TrackReplacementTest::progressPosition() {
    QFETCH(qint64, total);
    QFETCH(qint64, transferred);
    QFETCH(int, position);
    QCOMPARE(ProgressPosition(total, transferred), position);
}

void TrackReplacementTest::progressRoutineLetsTheWindowRespond() {
    UnusedCopier copier;
    TestWindow test(copier);
    // 150 of 200 gives 75. Each report also turns the window's events exactly once, which is what
    // keeps the window answering during a copy.
    QCOMPARE(ReportCopyProgress(test.context(), 200, 150), Progress::Continue);
    QCOMPARE(test.progress()->value(), 75);
    QCOMPARE(test.ui.eventTurns, 1);
    QCOMPARE(ReportCopyProgress(test.context(), 0, 0), Progress::Continue); // never cancels
    QCOMPARE(test.progress()->value(), 0);
}

// These failures are met on the way to writing the track. Each one has to name its cause and leave
// the music folder as it was.
void TrackReplacementTest::failuresKeepTheTrack_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("trackName");
    QTest::addColumn<bool>("removeMusicFolder");
    QTest::addColumn<QString>("reason");

    // No test file is ever written under this name.
    QTest::newRow("source missing")
        << "gone.mp3"
        << "battle.mp3" << false << QStringLiteral("无法读取所选的MP3文件");
    QTest::newRow("music folder missing")
        << "new.mp3"
        << "battle.mp3" << true << QStringLiteral("游戏目录里没有music文件夹");
    QTest::newRow("track is a folder")
        << "new.mp3"
        << "folder.mp3" << false << QStringLiteral("要替换的音乐是一个文件夹");
}

void TrackReplacementTest::failuresKeepTheTrack() {
    QFETCH(QString, source);
    QFETCH(QString, trackName);
    QFETCH(bool, removeMusicFolder);
    QFETCH(QString, reason);

    Scene scene;
    writeFile(scene.songPath("new.mp3"), mp3Bytes());
    // Made for every row, although only "track is a folder" names it. It has to come before the
    // removal below, or it would bring the music folder back.
    QDir().mkpath(scene.music() + QStringLiteral("folder.mp3"));
    if (removeMusicFolder)
        QDir(scene.music()).removeRecursively();
    // Taken once the scene is complete, so that the comparison afterwards sees only what the
    // replacement did.
    const QStringList before = scene.musicFolder();

    SafeFileCopier copier;
    TestWindow test(copier);
    prepare(test, scene, {scene.songPath(source.toUtf8().constData())}, 0, trackName);
    ReplaceTrack(test.context());

    QCOMPARE(test.ui.messages.size(), size_t(1));
    QVERIFY2(test.ui.messages[0].text.startsWith(QStringLiteral("替换失败")),
             qPrintable(test.ui.messages[0].text));
    QVERIFY2(test.ui.messages[0].text.contains(reason), qPrintable(test.ui.messages[0].text));
    QCOMPARE(test.ui.messages[0].flags, 16);
    QCOMPARE(test.ui.messages[0].title, kRefusalTitle);
    QCOMPARE(scene.musicFolder(), before);
    // Where the music folder was removed the track went with it, so there are no old bytes to
    // compare.
    if (!removeMusicFolder)
        QCOMPARE(readFile(scene.track()), kOldTrack);
    QCOMPARE(test.progress()->value(), 0);
}

void TrackReplacementTest::songChangedDuringCopyKeepsTheTrack_data() {
    QTest::addColumn<bool>("remove");
    QTest::newRow("removed") << true;
    QTest::newRow("truncated") << false;
}

// The song is removed or cut to 1 KiB from within an event turn, while the copier is held after
// its first chunk. The replacement has to notice this and leave both the track and the store
// without any of it.
void TrackReplacementTest::songChangedDuringCopyKeepsTheTrack() {
    QFETCH(bool, remove);
#ifdef Q_OS_WIN
    if (remove)
        QSKIP("Windows keeps the name of a file open for reading: it cannot go meanwhile");
#endif
    Scene scene;
    const QString source = scene.songPath("new.mp3");
    writeFile(source, mp3Bytes(10 * 1024 * 1024, 'x'));
    SlowCopier copier; // holds the copy after each chunk until released
    TestWindow test(copier);
    prepare(test, scene, {source});
    bool changed = false;
    test.ui.onEvents = [&](int) {
        // The hook runs at every turn, but the change must happen once: a second QFile::remove
        // would fail its check. Waiting for the first chunk makes sure that the copy has begun.
        if (changed || copier.chunks < 1) // the first chunk is through
            return;
        changed = true;
        // Let go whatever the check says, or the copy would wait for ever.
        const auto release = qScopeGuard([&] { copier.released = true; });
        if (remove)
            QVERIFY(QFile::remove(source));
        else
            QVERIFY(QFile::resize(source, 1024));
    };
    ReplaceTrack(test.context());

    // The track is written from the song as the row names it now: one that
    // changed meanwhile replaces nothing, and the store keeps nothing of it.
    QVERIFY(changed);
    QCOMPARE(test.ui.messages.size(), size_t(1));
    // The store reads the song on a thread of its own beside the copy: one
    // that had not opened it yet when it went (a busy machine) finds it
    // gone, and that is what the user is told instead. Either is so.
    const QStringList told{
        QStringLiteral("替换失败：复制时所选的MP3文件被改动或删除了。原来的音乐没有改动。"),
        QStringLiteral(
            "替换失败：无法读取所选的MP3文件,它可能已被移走或删除。原来的音乐没有改动。")};
    // The second message is accepted only for the removed song. A truncated one can still be
    // opened, so it has to be reported as changed.
    QVERIFY2(told.contains(test.ui.messages[0].text) &&
                 (remove || test.ui.messages[0].text == told[0]),
             qPrintable(test.ui.messages[0].text));
    QCOMPARE(readFile(scene.track()), kOldTrack);
    QCOMPARE(scene.musicFolder(), QStringList{QStringLiteral("battle.mp3")});
    QCOMPARE(KeptTracksOf(test.originals, scene.game()).size(), 0);
    // No kept file may remain either: one that no record names would only take up space.
    QCOMPARE(filesUnder(test.originals.root() + QStringLiteral("/objects")), QStringList{});
}

void TrackReplacementTest::fullDiskKeepsTheTrack() {
#ifdef Q_OS_WIN
    QSKIP("Windows has no file size limit to stand in for a full disk");
#else
    Scene scene;
    writeFile(scene.songPath("big.mp3"), patterned(3 * 1024 * 1024, 'f'));
    // The limit set below holds for a whole process and cannot be raised again without privileges,
    // so the copy runs in a child and the test itself stays unlimited.
    QProcess child;
    // A file size limit fails writes past 1 MiB as a full disk would.
    child.setChildProcessModifier([] {
        // Soft and hard limit are both 1 MiB, so a 3 MiB song fails about a third of the way
        // through. Going past the limit normally raises SIGXFSZ, which ends the process. With the
        // signal ignored the write returns an error instead, and both settings survive the exec
        // that starts the child.
        const rlimit limit{1024 * 1024, 1024 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
    });
    child.start(QStringLiteral(TESSAROON_COPY_CHILD), {scene.songPath("big.mp3"), scene.track()});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 1);
    // The child prints the failure as its enum number, so the cause is compared without going
    // through any message text.
    QCOMPARE(child.readAllStandardOutput().trimmed().toInt(), int(Failure::DiskFull));
    QCOMPARE(readFile(scene.track()), kOldTrack);
    QCOMPARE(scene.musicFolder(), QStringList{QStringLiteral("battle.mp3")});
    // The child has no window, so the wording for this failure is checked here by itself.
    QVERIFY(Texts::replaceFailure({Failure::DiskFull, {}, {}})
                .contains(QStringLiteral("磁盘空间不足")));
#endif
}

// The child is killed in the middle of a copy, so whatever keeps the folder clean cannot depend on
// destructors or on code that runs after an error.
void TrackReplacementTest::killedCopyLeavesNothingBehind() {
    Scene scene;
    writeFile(scene.songPath("big.mp3"), patterned(64 * 1024 * 1024, 'k'));
    QProcess child;
    child.start(QStringLiteral(TESSAROON_COPY_CHILD),
                {scene.songPath("big.mp3"), scene.track(), QStringLiteral("--hang")});
    QVERIFY(child.waitForStarted());
    // The kill has to wait for the child's own word that it is copying. Killed any earlier, it
    // would leave nothing behind simply because it had written nothing.
    QVERIFY(child.waitForReadyRead(60000));
    QVERIFY2(child.readAllStandardOutput().contains("copying"),
             qPrintable(child.readAllStandardError()));
    child.kill(); // SIGKILL: no chance to clean up
    QVERIFY(child.waitForFinished());
    QCOMPARE(readFile(scene.track()), kOldTrack);
#ifdef Q_OS_WIN
    // Windows has no unnamed files: what the killed copy wrote stays, hidden,
    // until the next copy into the folder, which removes it.
    writeFile(scene.songPath("small.mp3"), mp3Bytes());
    SafeFileCopier copier;
    QVERIFY(copier
                .copyReplacing(scene.songPath("small.mp3"), scene.track(),
                               [](auto, auto) { return Progress::Continue; })
                .ok());
#endif
    // On Windows the track holds the small song by now, so what counts here is the listing: the
    // track and no leftover.
    QCOMPARE(scene.musicFolder(), QStringList{QStringLiteral("battle.mp3")});
}

void TrackReplacementTest::controlsAreDisabledWhileCopying_data() {
    QTest::addColumn<QString>("name");
    // These are object names in UTF-8, and findChild below looks each control up by them. Renaming
    // a control in the window breaks its row at QVERIFY(control).
    for (const char* name : {"按钮1", "按钮2", "按钮3", "按钮4", "组合框1", "超级列表框1"})
        QTest::newRow(name) << QString::fromUtf8(name);
}

void TrackReplacementTest::controlsAreDisabledWhileCopying() {
    QFETCH(QString, name);
    Scene scene;
    writeFile(scene.songPath("new.mp3"), mp3Bytes(6 * 1024 * 1024));
    SlowCopier copier;
    TestWindow test(copier);
    prepare(test, scene, {scene.songPath("new.mp3")});
    auto* control = test.window.findChild<QWidget*>(name);
    QVERIFY(control);
    QVERIFY(control->isEnabled());
    bool disabledMeanwhile = false;
    bool disabledWhileTelling = false;
    test.ui.onEvents = [&](int) {
        // Turns may also come before the copy, while the song is still being checked. Only those
        // after the copier has started are counted.
        if (!copier.started)
            return;
        // Read before the release, so the first answer is certain to come from a copy still under
        // way.
        disabledMeanwhile = !control->isEnabled();
        copier.released = true;
    };
    test.ui.onMessage = [&] { disabledWhileTelling = !control->isEnabled(); };
    ReplaceTrack(test.context());
    QVERIFY(disabledMeanwhile);
    QVERIFY(disabledWhileTelling); // they come back once the message is answered
    QVERIFY(control->isEnabled());
}

void TrackReplacementTest::clicksDuringACopyStartNothing() {
    Scene scene;
    writeFile(scene.songPath("first.mp3"), mp3Bytes(6 * 1024 * 1024, '1'));
    writeFile(scene.songPath("second.mp3"), mp3Bytes(6 * 1024 * 1024, '2'));
    SlowCopier copier;
    TestWindow test(copier);
    test.window.show();
    prepare(test, scene, {scene.songPath("first.mp3"), scene.songPath("second.mp3")}, 0);

    // While the copy is under way the user picks the other song, clicks 更换
    // again and clicks 打开; a queued click reaches the handler as well.
    bool clicked = false;
    test.ui.onEvents = [&](int) {
        if (clicked || !copier.started)
            return;
        // Set before the clicks: if one of them started work that turns the events again, this
        // hook would be entered a second time and would click once more.
        clicked = true;
        // The row changes under a running copy. The track must still end up with the first song,
        // so the choice has to be settled when the replacement starts.
        test.chooseRow(1);
        QTest::mouseClick(test.button(4), Qt::LeftButton);
        QTest::mouseClick(test.button(1), Qt::LeftButton);
        // A mouse click on a disabled button is dropped by Qt, but emitting the signal skips that
        // test. The handlers must therefore refuse by themselves while a copy runs.
        emit test.button(4)->clicked();
        emit test.button(1)->clicked();
        copier.released = true;
    };
    QTest::mouseClick(test.button(4), Qt::LeftButton);

    QVERIFY(clicked);
    QCOMPARE(test.ui.messages.size(), size_t(1));
    QCOMPARE(test.ui.messages[0].text, QStringLiteral("替换成功"));
    // Had 打开 got through, its folder dialog would have left a title here.
    QVERIFY(test.ui.dialogTitles.isEmpty());
    QCOMPARE(readFile(scene.track()), mp3Bytes(6 * 1024 * 1024, '1'));
    QCOMPARE(scene.musicFolder().join(u','), QStringLiteral("battle.mp3"));
    QCOMPARE(test.progress()->value(), 0);
}

void TrackReplacementTest::closingDuringACopyKeepsTheTrack() {
    Scene scene;
    writeFile(scene.songPath("new.mp3"), mp3Bytes(12 * 1024 * 1024));
    SlowCopier copier;
    TestWindow test(copier);
    prepare(test, scene, {scene.songPath("new.mp3")});
    test.window.show();
    // The window has to be on screen: closing the last visible window is what ends the event loop
    // below.
    QVERIFY(QTest::qWaitForWindowExposed(&test.window));
    bool closed = false;
    test.ui.onEvents = [&](int) {
        if (closed || copier.chunks < 1)
            return;
        closed = true;
        test.window.close(); // the copier is never released: only the close ends it
    };
    // As the program runs it: the event loop ends when the window is closed.
    QTimer::singleShot(0, test.button(4),
                       [&] { QTest::mouseClick(test.button(4), Qt::LeftButton); });
    // The click, the replacement and the close all happen inside this call. It can return only
    // after the click's handler has, so the checks below see a replacement that is completely
    // over.
    const int exitCode = QApplication::exec();

    QVERIFY(closed);
    QCOMPARE(exitCode, 0);
    // With the window gone nobody could answer a message, so ending the copy this way has to stay
    // silent.
    QVERIFY(test.ui.messages.empty());
    QCOMPARE(readFile(scene.track()), kOldTrack);
    QCOMPARE(scene.musicFolder(), QStringList{QStringLiteral("battle.mp3")});
    QVERIFY(KeptTracksOf(test.originals, scene.game()).isEmpty());
    // The song brought into the store for the copy went with it.
    for (const QString& file : filesUnder(test.originals.root()))
        QVERIFY2(readFile(file) != mp3Bytes(12 * 1024 * 1024), qPrintable(file));
    // The controls are given back on this way out too, not just after a message.
    QVERIFY(test.button(4)->isEnabled());
}

void TrackReplacementTest::replacesThroughCaseInsensitiveNames_data() {
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("music");
    QTest::newRow("Soul.exe, Music") << "Soul.exe"
                                     << "Music";
    QTest::newRow("SOUL.EXE, MUSIC") << "SOUL.EXE"
                                     << "MUSIC";
}

// From choosing the folder to previewing and replacing, the names on disk are
// used and no second music folder appears.
void TrackReplacementTest::replacesThroughCaseInsensitiveNames() {
    QFETCH(QString, exe);
    QFETCH(QString, music);
    QTemporaryDir dir;
    // Built by hand and not as a Scene, because the spelling of the names is what varies here.
    const QString game = dir.path() + QStringLiteral("/game");
    writeFile(game + u'/' + exe);
    writeFile(game + u'/' + music + QStringLiteral("/Battle.MP3"), kOldTrack);
    const QByteArray song = mp3Bytes();
    writeFile(dir.path() + QStringLiteral("/new.mp3"), song);
    SafeFileCopier copier;
    TestWindow test(copier);
    test.ui.folderAnswers << game;
    ChooseGameFolder(test.context());
    // The list shows the name as it is spelled on disk.
    QCOMPARE(test.trackNames(), QStringList{QStringLiteral("Battle.MP3")});
    PreviewGameTrack(test.context());
    // The paths are compared as text, so the doubled slash between the game folder and the music
    // folder is part of what is expected.
    QCOMPARE(test.audio.plays.back().path,
             QDir::toNativeSeparators(game + QStringLiteral("//") + music +
                                      QStringLiteral("/Battle.MP3")));
    test.window.setMp3RowText(test.window.appendMp3Row(), dir.path() + QStringLiteral("/new.mp3"));
    test.chooseRow(0);
    ReplaceTrack(test.context());
    QCOMPARE(test.ui.messages.back().text, QStringLiteral("替换成功"));
    QCOMPARE(readFile(game + u'/' + music + QStringLiteral("/Battle.MP3")), song);
    QStringList expected{exe, music};
    expected.sort();
    // On a file system that tells case apart, a "music" folder created by mistake would stand
    // beside "Music" and make the listing longer.
    QCOMPARE(QDir(game).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), expected);
}

// The running game holds its tracks open, letting others read them but not
// delete them: the window says so before anything is kept or written.
void TrackReplacementTest::trackHeldByTheGameIsRefused() {
#ifndef Q_OS_WIN
    QSKIP("only Windows refuses to replace a file another program has open");
#else
    Scene scene;
    writeFile(scene.songPath("new.mp3"), mp3Bytes());
    SafeFileCopier copier;
    TestWindow test(copier);
    prepare(test, scene, {scene.songPath("new.mp3")});
    HANDLE game = ::CreateFileW(reinterpret_cast<const wchar_t*>(scene.track().utf16()),
                                GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    QVERIFY(game != INVALID_HANDLE_VALUE);
    // The handle stays open just for this call. It is closed before the checks, because a failing
    // check returns at once and would leave the track locked.
    ReplaceTrack(test.context());
    ::CloseHandle(game);
    QCOMPARE(
        test.ui.messages.back().text,
        QStringLiteral("替换失败：游戏正在使用这首音乐，请先退出游戏再替换。原来的音乐没有改动。"));
    QCOMPARE(readFile(scene.track()), kOldTrack);
    QCOMPARE(scene.musicFolder(), QStringList{QStringLiteral("battle.mp3")});
    QVERIFY(KeptTracksOf(test.originals, scene.game()).isEmpty());
#endif
}

// The track here is a link to a file outside the game. Writing through it would destroy that file,
// so the replacement has to put a new file in place of the link.
void TrackReplacementTest::replacesALinkedTrackByName() {
    Scene scene;
    const QString library = scene.dir.path() + QStringLiteral("/library/favourite.mp3");
    writeFile(library, "the user's favourite");
    // The name has to be free before a link can be made under it.
    QFile::remove(scene.track());
    MAKE_SYMBOLIC_LINK(library, scene.track());
    const QByteArray song = mp3Bytes();
    writeFile(scene.songPath("new.mp3"), song);
    SafeFileCopier copier;
    TestWindow test(copier);
    prepare(test, scene, {scene.songPath("new.mp3")});
    ReplaceTrack(test.context());
    QCOMPARE(test.ui.messages.back().text, QStringLiteral("替换成功"));
    QCOMPARE(readFile(library), QByteArray("the user's favourite"));
    // The link itself is gone: the track is now a file of its own holding the song.
    QVERIFY(!QFileInfo(scene.track()).isSymLink());
    QCOMPARE(readFile(scene.track()), song);
}

void TrackReplacementTest::readOnlyAndOverlongFailuresNameTheCause() {
    // The failure is made up here and only its wording is checked: it has to name the track and
    // say read-only, without blaming the music folder.
    const QString readOnly = Texts::replaceFailure(
        {Failure::TargetReadOnly, {}, QStringLiteral("/games/orvendel/music/battle.mp3")});
    QVERIFY2(readOnly.contains(QStringLiteral("battle.mp3")) &&
                 readOnly.contains(QStringLiteral("只读")) && !readOnly.contains(u"music文件夹"),
             qPrintable(readOnly));
    Scene scene;
    writeFile(scene.songPath("new.mp3"), mp3Bytes());
    SafeFileCopier copier;
    TestWindow test(copier);
    // 304 characters with the extension, more than the 255 that common file systems allow for one
    // name.
    prepare(test, scene, {scene.songPath("new.mp3")}, 0,
            QString(300, u'a') + QStringLiteral(".mp3"));
    ReplaceTrack(test.context());
    QVERIFY2(test.ui.messages.back().text.contains(QStringLiteral("路径太长")),
             qPrintable(test.ui.messages.back().text));
    QCOMPARE(readFile(scene.track()), kOldTrack);
}

void TrackReplacementTest::clickRunsReplaceTrack() {
    UnusedCopier copier;
    TestWindow test(copier);
    test.window.show();
    QTest::mouseClick(test.button(4), Qt::LeftButton);
    QCOMPARE(test.ui.messages.size(), size_t(1));
    // The game folder and the track are missing as well, so this also fixes the order of the
    // checks: the chosen row is asked about first.
    QCOMPARE(test.ui.messages[0].text, kNoRow);
}

// An MP3 of another rate than the track's asks first: converted, written as
// it is, or nothing at all; a song of another format is converted without a
// question. The message says what was done.
void TrackReplacementTest::songsOfAnotherFormatAreFitted_data() {
    QTest::addColumn<QString>("song");    // "mp3 48 kHz", "wav"
    QTest::addColumn<int>("answer");      // the button chosen, -1 the box closed
    QTest::addColumn<QString>("written"); // "converted", "as is", "nothing"
    // The answer is the index of a button, in the order listed in the question below: 0 converts,
    // 1 writes the song as it is, 2 cancels.
    QTest::newRow("MP3, converted") << "mp3 48 kHz" << 0 << "converted";
    QTest::newRow("MP3, as it is") << "mp3 48 kHz" << 1 << "as is";
    QTest::newRow("MP3, cancelled") << "mp3 48 kHz" << 2 << "nothing";
    QTest::newRow("MP3, box closed") << "mp3 48 kHz" << -1 << "nothing";
    // The answer 2 would cancel. If a question did come up for a WAV nothing would be written and
    // the row would fail.
    QTest::newRow("WAV, never asked") << "wav" << 2 << "converted";
}

void TrackReplacementTest::songsOfAnotherFormatAreFitted() {
    QFETCH(QString, song);
    QFETCH(int, answer);
    QFETCH(QString, written);
    if (!SongDecoder::available() || !Mp3Encoder::available())
        QSKIP("this build reads and writes MP3 only");
    Scene scene;
    // The track has to be a real MP3 here, because the question and the success message both quote
    // its format, including these 160 kbit/s.
    QString error = encode(Signal{.levelDbfs = -14, .seconds = 2}, scene.track(),
                           {QStringLiteral("-b"), QStringLiteral("160")});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QByteArray original = readFile(scene.track());
    // 48000 Hz against the track's 44100 Hz is the difference that brings up the question.
    const Signal signal{.frequency = 660, .levelDbfs = -14, .seconds = 2, .sampleRate = 48000};
    const bool mp3 = song.startsWith(QStringLiteral("mp3"));
    const QString path = scene.songPath(mp3 ? "song.mp3" : "song.wav");
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    if (mp3)
        error = encode(signal, path, {QStringLiteral("-b"), QStringLiteral("192")});
    else
        QVERIFY(writeWav(signal, path));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QByteArray songBytes = readFile(path);

    SafeFileCopier copier;
    TestWindow test(copier);
    // Set in advance, since the question is asked and answered inside ReplaceTrack.
    test.ui.askAnswer = answer;
    prepare(test, scene, {path});
    ReplaceTrack(test.context());

    if (mp3) {
        QCOMPARE(test.ui.questions.size(), size_t(1));
        QCOMPARE(
            test.ui.questions[0].text,
            QStringLiteral("采样率 48000 Hz，游戏的这首音乐是 44100 Hz：有的游戏会放快或放慢。"
                           "\n要先转换成游戏的格式（44100 Hz，立体声，160 kbit/s）再替换吗？"));
        QCOMPARE(test.ui.questions[0].answers,
                 (QStringList{QStringLiteral("转换后替换"), QStringLiteral("直接替换"),
                              QStringLiteral("取消")}));
    } else {
        QCOMPARE(test.ui.questions.size(), size_t(0));
    }
    // Cancelling is the user's own choice and no failure: no message follows, and the store has no
    // entry for the game.
    if (written == QStringLiteral("nothing")) {
        QCOMPARE(test.ui.messages.size(), size_t(0));
        QVERIFY(readFile(scene.track()) == original);
        QVERIFY(KeptTracksOf(test.originals, scene.game()).isEmpty());
        return;
    }
    QCOMPARE(test.ui.messages.size(), size_t(1));
    const bool converted = written == QStringLiteral("converted");
    // A converted song takes the track's 160 kbit/s, not the 192 that the MP3 song was encoded
    // with.
    QCOMPARE(test.ui.messages[0].text,
             converted ? QStringLiteral("替换成功\n已转换为MP3：44100 Hz，立体声，160 kbit/s")
                       : QStringLiteral("替换成功"));
    Mp3Format format;
    QVERIFY(ReadMp3Format(scene.track(), format).ok());
    // Read back from the written file, so the test does not rest on what the message claims.
    QCOMPARE(format.sampleRate, converted ? 44100 : 48000);
    if (!converted)
        QVERIFY(readFile(scene.track()) == songBytes);
    QCOMPARE(test.progress()->value(), 0);
}

// Unlike the pools test, which uses the GUILESS variant, this one needs a QApplication: it shows
// widgets and runs the event loop.
QTEST_MAIN(TrackReplacementTest)
#include "test_track_replacement.moc"
