#include "platform/QtAudioService.h"
#include "platform/QtFileService.h"
#include "platform/QtUserInterfaceService.h"
#include "platform/SafeFileCopier.h"
#include "support/TestWindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <utility>
#include <vector>

namespace {
const QString kTone = QStringLiteral(TESSAROON_FIXTURES "/tone.mp3");

QStringList searchAll(QtFileService& files, const QString& pattern) {
    FileSearch search;
    QStringList names;
    for (QString name = files.startSearch(search, pattern); !name.isEmpty();
         name = files.continueSearch(search))
        names << name;
    files.releaseSearch(search);
    return names;
}

// Runs `inspect` on the modal dialog that `open` shows, then closes it.
template <typename Dialog, typename Inspect> void whenShown(Inspect inspect) {
    QTimer::singleShot(0, [inspect] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        inspect(dialog);
    });
}

std::vector<std::pair<std::int64_t, std::int64_t>>
copyWithReports(const QString& source, const QString& target, CopyResult& result) {
    std::vector<std::pair<std::int64_t, std::int64_t>> reports;
    SafeFileCopier copier;
    result =
        copier.copyReplacing(source, target, [&reports](std::int64_t total, std::int64_t done) {
            reports.emplace_back(total, done);
            return kProgressContinue;
        });
    return reports;
}
} // namespace

class PlatformServicesTest : public QObject {
    Q_OBJECT

private slots:
    void searchListsMp3FilesInFileManagerOrder_data();
    void searchListsMp3FilesInFileManagerOrder();
    void searchReleaseIsSafeAnytime();
    void fileExists_data();
    void fileExists();
    void deleteFile();
    void messageBoxStyles_data();
    void messageBoxStyles();
    void cancelledFolderDialogGivesEmptyText();
    void processPendingEventsRunsWaitingEvents();
    void copyReplacesWholeFileWithRisingReports();
    void copyOfEmptyFileReportsOnce();
    void copyKeepsTargetPermissions();
    void copyFailuresLeaveTargetAlone_data();
    void copyFailuresLeaveTargetAlone();
    void copyAcrossFileSystems();
    void audioPlaysAndStops();
    void audioSurvivesUnplayablePaths();

private:
    QTemporaryDir m_dir;
};

void PlatformServicesTest::searchListsMp3FilesInFileManagerOrder_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("expected");

    const QString root = m_dir.path() + QStringLiteral("/search");
    for (const char* name : {"b.mp3", "A.MP3", "track10.mp3", "track2.Mp3", "notes.txt",
                             "song.mp3.bak", "mp3", ".hidden.mp3"})
        writeFile(root + u'/' + QString::fromLatin1(name), "x");
    QDir().mkpath(root + QStringLiteral("/x.mp3")); // a folder, not a track
    QDir().mkpath(m_dir.path() + QStringLiteral("/empty"));

    const QStringList tracks = {QStringLiteral("A.MP3"), QStringLiteral("b.mp3"),
                                QStringLiteral("track2.Mp3"), QStringLiteral("track10.mp3")};
    QTest::newRow("mixed folder") << root + u'/' << tracks;
    QTest::newRow("doubled separator") << root + QStringLiteral("//") << tracks;
    QTest::newRow("empty folder") << m_dir.path() + QStringLiteral("/empty/") << QStringList();
    QTest::newRow("missing folder") << m_dir.path() + QStringLiteral("/nowhere/") << QStringList();
    QTest::newRow("a file, not a folder") << root + QStringLiteral("/notes.txt/") << QStringList();
}

void PlatformServicesTest::searchListsMp3FilesInFileManagerOrder() {
    QFETCH(QString, folder);
    QFETCH(QStringList, expected);
    QtFileService files;
    QCOMPARE(searchAll(files, folder + QStringLiteral("*.mp3")), expected);
}

void PlatformServicesTest::searchReleaseIsSafeAnytime() {
    QtFileService files;
    FileSearch never;
    files.releaseSearch(never); // never started
    QCOMPARE(files.continueSearch(never), QString());

    writeFile(m_dir.path() + QStringLiteral("/release/one.mp3"));
    writeFile(m_dir.path() + QStringLiteral("/release/two.mp3"));
    FileSearch search;
    QCOMPARE(files.startSearch(search, m_dir.path() + QStringLiteral("/release/*.mp3")),
             QStringLiteral("one.mp3"));
    files.releaseSearch(search);
    QCOMPARE(files.continueSearch(search), QString());
}

void PlatformServicesTest::fileExists_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("exists");
    const QString base = m_dir.path() + QStringLiteral("/exists/");
    writeFile(base + QStringLiteral("soul.exe"));
    QDir().mkpath(base + QStringLiteral("folder"));
    QFile::link(base + QStringLiteral("soul.exe"), base + QStringLiteral("link.exe"));
    QFile::link(base + QStringLiteral("gone.exe"), base + QStringLiteral("dangling.exe"));

    QTest::newRow("regular file") << base + QStringLiteral("soul.exe") << true;
    QTest::newRow("doubled separator") << base + QStringLiteral("/soul.exe") << true;
    QTest::newRow("link to a file") << base + QStringLiteral("link.exe") << true;
    QTest::newRow("dangling link") << base + QStringLiteral("dangling.exe") << false;
    QTest::newRow("folder") << base + QStringLiteral("folder") << false;
    QTest::newRow("missing") << base + QStringLiteral("missing.exe") << false;
    QTest::newRow("empty path") << QString() << false;
}

void PlatformServicesTest::fileExists() {
    QFETCH(QString, path);
    QFETCH(bool, exists);
    QtFileService files;
    QCOMPARE(files.fileExists(path), exists);
}

void PlatformServicesTest::deleteFile() {
    QtFileService files;
    const QString path = m_dir.path() + QStringLiteral("/delete/battle.mp3");
    writeFile(path, "abc");
    QVERIFY(files.deleteFile(path));
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!files.deleteFile(path)); // already gone: reported, nothing else
}

void PlatformServicesTest::messageBoxStyles_data() {
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("icon");
    QTest::newRow("error") << kMessageError << int(QMessageBox::Critical);
    QTest::newRow("notice") << kMessageOk << int(QMessageBox::NoIcon);
}

void PlatformServicesTest::messageBoxStyles() {
    QFETCH(int, flags);
    QFETCH(int, icon);
    QtUserInterfaceService ui;
    bool inspected = false;
    whenShown<QMessageBox>([&](QMessageBox* box) {
        QCOMPARE(int(box->icon()), icon);
        QCOMPARE(box->windowTitle(), QStringLiteral("出错了"));
        QCOMPARE(box->text(), QStringLiteral("游戏目录错误！"));
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(box->isModal());
        inspected = true;
        box->accept();
    });
    ui.messageBox(QStringLiteral("游戏目录错误！"), flags, QStringLiteral("出错了"));
    QVERIFY(inspected);
}

void PlatformServicesTest::cancelledFolderDialogGivesEmptyText() {
    QtUserInterfaceService ui;
    QString title;
    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        dialog->reject();
    });
    QCOMPARE(ui.browseForFolder(QStringLiteral("请选择存放MP3的文件夹")), QString());
    QCOMPARE(title, QStringLiteral("请选择存放MP3的文件夹"));
}

void PlatformServicesTest::processPendingEventsRunsWaitingEvents() {
    QtUserInterfaceService ui;
    bool ran = false;
    QMetaObject::invokeMethod(
        this, [&ran] { ran = true; }, Qt::QueuedConnection);
    QVERIFY(!ran);
    ui.processPendingEvents();
    QVERIFY(ran);
}

void PlatformServicesTest::copyReplacesWholeFileWithRisingReports() {
    QByteArray content(9 * 1024 * 1024 + 123, '\0');
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + i / 4096);
    const QString source = m_dir.path() + QStringLiteral("/big/new.mp3");
    const QString target = m_dir.path() + QStringLiteral("/big/music/battle.mp3");
    writeFile(source, content);
    writeFile(target, "old track");

    CopyResult result;
    const auto reports = copyWithReports(source, target, result);
    QVERIFY2(result.succeeded(), qPrintable(result.detail));
    QCOMPARE(readFile(target), content);
    QVERIFY(reports.size() >= 3); // one before the first byte, then every 4 MiB
    QCOMPARE(reports.front(), std::make_pair(std::int64_t(content.size()), std::int64_t(0)));
    QCOMPARE(reports.back().second, std::int64_t(content.size()));
    for (size_t i = 1; i < reports.size(); ++i)
        QVERIFY(reports[i].second > reports[i - 1].second);
    QCOMPARE(QDir(m_dir.path() + QStringLiteral("/big/music")).entryList(QDir::Files),
             QStringList{QStringLiteral("battle.mp3")});
}

void PlatformServicesTest::copyOfEmptyFileReportsOnce() {
    const QString source = m_dir.path() + QStringLiteral("/empty-copy/new.mp3");
    const QString target = m_dir.path() + QStringLiteral("/empty-copy/battle.mp3");
    writeFile(source);
    writeFile(target, "old track");
    CopyResult result;
    const auto reports = copyWithReports(source, target, result);
    QVERIFY(result.succeeded());
    QCOMPARE(QFileInfo(target).size(), 0);
    QCOMPARE(reports.size(), size_t(1));
    QCOMPARE(reports.front(), std::make_pair(std::int64_t(0), std::int64_t(0)));
}

void PlatformServicesTest::copyKeepsTargetPermissions() {
    const QString source = m_dir.path() + QStringLiteral("/perm/new.mp3");
    const QString target = m_dir.path() + QStringLiteral("/perm/battle.mp3");
    writeFile(source, "new");
    writeFile(target, "old");
    // Private to its owner, unlike a new file's default.
    const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    QVERIFY(QFile::setPermissions(target, mode));
    CopyResult result;
    copyWithReports(source, target, result);
    QVERIFY(result.succeeded());
    QCOMPARE(QFile::permissions(target), mode);
}

void PlatformServicesTest::copyFailuresLeaveTargetAlone_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("failure");

    const QString base = m_dir.path() + QStringLiteral("/fail/");
    writeFile(base + QStringLiteral("new.mp3"), "new");
    writeFile(base + QStringLiteral("music/battle.mp3"), "old track");
    QDir().mkpath(base + QStringLiteral("music/folder.mp3"));
    QDir().mkpath(base + QStringLiteral("a-folder.mp3"));

    QTest::newRow("missing source")
        << base + QStringLiteral("gone.mp3") << base + QStringLiteral("music/battle.mp3")
        << int(CopyFailure::SourceUnreadable);
    QTest::newRow("source is a folder")
        << base + QStringLiteral("a-folder.mp3") << base + QStringLiteral("music/battle.mp3")
        << int(CopyFailure::SourceUnreadable);
    QTest::newRow("target folder missing")
        << base + QStringLiteral("new.mp3") << base + QStringLiteral("nomusic/battle.mp3")
        << int(CopyFailure::TargetFolderMissing);
    QTest::newRow("target is a folder")
        << base + QStringLiteral("new.mp3") << base + QStringLiteral("music/folder.mp3")
        << int(CopyFailure::TargetIsFolder);
}

void PlatformServicesTest::copyFailuresLeaveTargetAlone() {
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(int, failure);
    const QStringList before = QDir(QFileInfo(target).absolutePath()).entryList();
    const bool wasFile = QFileInfo(target).isFile();
    const QByteArray old = readFile(target);

    CopyResult result;
    copyWithReports(source, target, result);
    QCOMPARE(int(result.failure), failure);
    if (wasFile)
        QCOMPARE(readFile(target), old);
    QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(), before);
}

void PlatformServicesTest::copyAcrossFileSystems() {
    // A RAM-backed folder sits on another file system than the temporary folder,
    // where the kernel may refuse the fast copy call.
    QTemporaryDir ram(QStringLiteral("/dev/shm/tessaroon-XXXXXX"));
    if (!ram.isValid())
        QSKIP("no /dev/shm here");
    const QByteArray content(5 * 1024 * 1024, 'm');
    const QString source = m_dir.path() + QStringLiteral("/cross/new.mp3");
    writeFile(source, content);
    writeFile(ram.path() + QStringLiteral("/battle.mp3"), "old");
    CopyResult result;
    copyWithReports(source, ram.path() + QStringLiteral("/battle.mp3"), result);
    QVERIFY2(result.succeeded(), qPrintable(result.detail));
    QCOMPARE(readFile(ram.path() + QStringLiteral("/battle.mp3")), content);
}

void PlatformServicesTest::audioPlaysAndStops() {
    QtAudioService audio;
    audio.play(kTone, 10);
    QTRY_VERIFY_WITH_TIMEOUT(audio.position() > 200, 10000);
    QVERIFY(audio.isPlaying());
    audio.stop();
    QVERIFY(!audio.isPlaying());
    const qint64 stoppedAt = audio.position();
    QTest::qWait(300);
    QCOMPARE(audio.position(), stoppedAt);
    audio.stop(); // harmless when nothing plays

    // The same file again right after a stop plays again.
    audio.play(kTone, 10);
    QTRY_VERIFY_WITH_TIMEOUT(audio.position() > 200, 10000);
    audio.stop();
}

void PlatformServicesTest::audioSurvivesUnplayablePaths() {
    const QString noise = m_dir.path() + QStringLiteral("/noise.mp3");
    QByteArray bytes(4096, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131) ^ 0x5a);
    writeFile(noise, bytes);

    QtAudioService audio;
    for (const QString& path :
         {noise, m_dir.path(), m_dir.path() + QStringLiteral("/none.mp3"), QString()}) {
        audio.play(path, 10);
        QTest::qWait(300); // let the player find out
        audio.stop();
        QVERIFY(!audio.isPlaying());
    }
    // Still able to play afterwards.
    audio.play(kTone, 1);
    QTRY_VERIFY_WITH_TIMEOUT(audio.position() > 200, 10000);
    audio.stop();
}

QTEST_MAIN(PlatformServicesTest)
#include "test_platform_services.moc"
