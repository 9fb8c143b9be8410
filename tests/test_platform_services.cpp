// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/LazyAudioService.h"
#include "platform/QtAudioService.h"
#include "platform/QtFileService.h"
#include "platform/QtUserInterfaceService.h"
#include "platform/SafeFileCopier.h"
#include "platform/TagLibAudioInspector.h"
#include "support/TestWindow.h"

#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
// Adjacent string literals join at compile time, so TESSAROON_FIXTURES has to be a quoted path.
// Besides being the playable tone, this file is the MP3 without tags for the inspector and, in the
// lazy audio test, an existing file that is no loadable module.
const QString kTone = QStringLiteral(TESSAROON_FIXTURES "/tone.mp3");

// Keeps only the names. Callers that care about entries which could not be listed must use
// listFiles directly and read unlistable.
QStringList searchAll(QtFileService& files, const QString& folder) {
    return files.listFiles(folder, QStringLiteral("*.mp3")).names;
}

// Runs `inspect` on the modal dialog that `open` shows, then closes it.
template <typename Dialog, typename Inspect> void whenShown(Inspect inspect) {
    // The service calls under test block while their dialog is open, so this must be called before
    // them. The zero timer waits in the event queue and fires inside the dialog's own event loop.
    QTimer::singleShot(0, [inspect] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // The callback has to end the dialog itself with accept or reject, because the blocked
        // service call returns only then. A failed check in the callback leaves just the callback,
        // so results must be carried out through captured variables.
        inspect(dialog);
    });
}

// Returns the progress reports as (total, done) pairs in the order they arrived, and hands the
// outcome back through result. The callback answers Continue to every report, so a copy made
// through here is never cancelled by its caller.
std::vector<std::pair<std::int64_t, std::int64_t>>
copyWithReports(const QString& source, const QString& target, Result& result) {
    std::vector<std::pair<std::int64_t, std::int64_t>> reports;
    SafeFileCopier copier;
    result =
        copier.copyReplacing(source, target, [&reports](std::int64_t total, std::int64_t done) {
            reports.emplace_back(total, done);
            return Progress::Continue;
        });
    return reports;
}
} // namespace

// Checks the platform services against real files, dialogs and audio. Qt Test runs the private
// slots in the order declared, and a slot ending in _data supplies the rows for the slot it is
// named after, which then runs once for each row. One object serves the whole run, so m_dir is
// shared: tests keep apart by using their own subfolders or file names in it, or by making a
// QTemporaryDir of their own.
class PlatformServicesTest : public QObject {
    Q_OBJECT

private slots:
    void searchListsMp3FilesInFileManagerOrder_data();
    void searchListsMp3FilesInFileManagerOrder();
    void fileExists_data();
    void fileExists();
    void entryNameIgnoringCase_data();
    void entryNameIgnoringCase();
    void searchCountsNamesThatAreNotUtf8();
    void inspectorTellsMp3FromOtherFiles_data();
    void inspectorTellsMp3FromOtherFiles();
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
    void copyReplacesLinksByName_data();
    void copyReplacesLinksByName();
    void copyKeepsOwnerAndMode();
    void copyRefusesOverlongPath();
    void linkReplacingMakesTheLink();
    void audioPlaysAndStops();
    void audioSurvivesUnplayablePaths();
    void lazyAudioLoadsTheModuleOnFirstPreview();
    void lazyAudioWithoutModulePlaysNothing();

private:
    // Removed with its contents when the test object is destroyed. Some tests count on paths in it
    // being absent, such as nowhere, missing and none.mp3, so no other test may create those
    // names.
    QTemporaryDir m_dir;
};

void PlatformServicesTest::searchListsMp3FilesInFileManagerOrder_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("expected");

    const QString root = m_dir.path() + QStringLiteral("/search");
    // The names probe the pattern's limits: upper and mixed case extensions count as tracks, while
    // another extension, a further suffix after .mp3, a bare "mp3" without a dot and a hidden file
    // do not. The order here differs from the expected one, so creation order cannot pass for
    // sorting.
    for (const char* name : {"b.mp3", "A.MP3", "track10.mp3", "track2.Mp3", "notes.txt",
                             "song.mp3.bak", "mp3", ".hidden.mp3"})
        writeFile(root + u'/' + QString::fromLatin1(name), "x");
    QDir().mkpath(root + QStringLiteral("/x.mp3")); // a folder, not a track
    QDir().mkpath(m_dir.path() + QStringLiteral("/empty"));

    // Digits compare as numbers: track2 comes before track10, although plain character order would
    // put track10 first because '1' is less than '2'.
    const QStringList tracks = {QStringLiteral("A.MP3"), QStringLiteral("b.mp3"),
                                QStringLiteral("track2.Mp3"), QStringLiteral("track10.mp3")};
    QTest::newRow("mixed folder") << root + u'/' << tracks;
    QTest::newRow("doubled separator") << root + QStringLiteral("//") << tracks;
    QTest::newRow("empty folder") << m_dir.path() + QStringLiteral("/empty/") << QStringList();
    // A folder that cannot be listed gives an empty list, the same answer as a folder without
    // tracks.
    QTest::newRow("missing folder") << m_dir.path() + QStringLiteral("/nowhere/") << QStringList();
    QTest::newRow("a file, not a folder") << root + QStringLiteral("/notes.txt/") << QStringList();
}

void PlatformServicesTest::searchListsMp3FilesInFileManagerOrder() {
    QFETCH(QString, folder);
    QFETCH(QStringList, expected);
    QtFileService files;
    // Comparing lists checks the order as well as the contents.
    QCOMPARE(searchAll(files, folder), expected);
}

void PlatformServicesTest::fileExists_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("exists");
    const QString base = m_dir.path() + QStringLiteral("/exists/");
    writeFile(base + QStringLiteral("soul.exe"));
    QDir().mkpath(base + QStringLiteral("folder"));
    // QFile::link takes the existing file first and the new link's name second. The second link
    // points to gone.exe, which is never created, so it stays dangling.
    QFile::link(base + QStringLiteral("soul.exe"), base + QStringLiteral("link.exe"));
    QFile::link(base + QStringLiteral("gone.exe"), base + QStringLiteral("dangling.exe"));

    QTest::newRow("regular file") << base + QStringLiteral("soul.exe") << true;
    // base already ends in a slash, so this path reads "exists//soul.exe" and must still name the
    // same file.
    QTest::newRow("doubled separator") << base + QStringLiteral("/soul.exe") << true;
    QTest::newRow("link to a file") << base + QStringLiteral("link.exe") << true;
    // Existence is judged by what a link leads to, not by the link's own entry.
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

void PlatformServicesTest::entryNameIgnoringCase_data() {
    QTest::addColumn<QStringList>("entries"); // a trailing '/' makes a folder
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("found");
    const QString exe = QStringLiteral("soul.exe");
    // The rows fix the order of preference. An exact spelling wins over other spellings, and
    // without one a name differing only in case is returned as it is spelled on disk, so that the
    // caller can open it on a case-sensitive file system.
    QTest::newRow("exact") << QStringList{exe} << exe << exe;
    QTest::newRow("capitalised") << QStringList{"Soul.exe"} << exe << QStringLiteral("Soul.exe");
    QTest::newRow("upper case") << QStringList{"SOUL.EXE"} << exe << QStringLiteral("SOUL.EXE");
    QTest::newRow("both spellings") << QStringList{"Soul.exe", "soul.exe"} << exe << exe;
    // With no exact match the answer must still be predictable. SOUL.EXE is expected: it comes
    // first in character order, as 'O' is less than 'o', and it is also created first.
    QTest::newRow("two other spellings")
        << QStringList{"SOUL.EXE", "Soul.exe"} << exe << QStringLiteral("SOUL.EXE");
    QTest::newRow("folder") << QStringList{"Music/"} << QStringLiteral("music")
                            << QStringLiteral("Music");
    // The whole name has to match, so a longer name that merely begins with the one asked for
    // yields an empty string.
    QTest::newRow("none") << QStringList{"soul.exe.bak"} << exe << QString();
}

void PlatformServicesTest::entryNameIgnoringCase() {
    QFETCH(QStringList, entries);
    QFETCH(QString, asked);
    QFETCH(QString, found);
    // A new folder for each row keeps one row's spellings from answering the next row's question.
    // The rows with two spellings need a case-sensitive file system, where both can exist side by
    // side.
    QTemporaryDir folder;
    for (const QString& entry : entries) {
        if (entry.endsWith(u'/'))
            QVERIFY(QDir(folder.path()).mkpath(entry));
        else
            QVERIFY(writeFile(folder.filePath(entry)));
    }
    QtFileService files;
    QCOMPARE(files.entryNameIgnoringCase(folder.path(), asked), found);
}

void PlatformServicesTest::searchCountsNamesThatAreNotUtf8() {
    QTemporaryDir folder;
    QVERIFY(writeFile(folder.filePath(QStringLiteral("音乐.mp3"))));
    // GBK names, as an archive unpacked on Linux leaves them, and one that is
    // not a track at all.
    for (const char* raw : {"\xd2\xf4\xc0\xd6.mp3", "\xb2\xe2\xca\xd4.MP3", "x\xff.txt"}) {
        // The path is put together as bytes and opened with the system call, because a QString
        // cannot be relied on to carry bytes that are not valid UTF-8 through to the file name
        // unchanged.
        const QByteArray path = QFile::encodeName(folder.path()) + '/' + raw;
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    QtFileService files;
    const FileListing listing = files.listFiles(folder.path(), QStringLiteral("*.mp3"));
    QCOMPARE(listing.names, QStringList{QStringLiteral("音乐.mp3")});
    // Only undecodable names that match the pattern are counted. Of the three raw names two end in
    // .mp3 or .MP3, and the .txt one is left out although its bytes are just as unreadable.
    QCOMPARE(listing.unlistable, 2);
}

void PlatformServicesTest::inspectorTellsMp3FromOtherFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("isMp3");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    const QByteArray jpeg = jpegBytes();

    QTest::newRow("0 bytes") << QByteArray() << false << QString() << QString();
    // Repeating the line gives the inspector a file of some length, so this row differs from the
    // empty one by more than a few bytes.
    QTest::newRow("text") << QByteArray("这不是音乐, just a note.\n").repeated(200) << false
                          << QString() << QString();
    QTest::newRow("JPEG") << jpeg << false << QString() << QString();
    QTest::newRow("MP3 with ID3 tag")
        << readFile(QStringLiteral(TESSAROON_FIXTURES "/tagged.mp3")) << true
        << QStringLiteral("晨曦") << QStringLiteral("Tessaroon 测试");
    QTest::newRow("MP3 without tags") << readFile(kTone) << true << QString() << QString();
}

void PlatformServicesTest::inspectorTellsMp3FromOtherFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, isMp3);
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QTemporaryDir folder;
    // The file is called song.mp3 whatever the row puts in it, so the extension gives nothing away
    // and the verdict has to come from the bytes.
    const QString path = folder.filePath(QStringLiteral("song.mp3"));
    QVERIFY(writeFile(path, bytes));
    TagLibAudioInspector inspector;
    const AudioFileFacts facts = inspector.inspect(path);
    QCOMPARE(facts.isMpegAudio, isMp3);
    QCOMPARE(facts.title, title);
    QCOMPARE(facts.artist, artist);
    if (isMp3) {
        // The bounds are loose so that they do not depend on the fixtures' exact encoding. They
        // mainly catch audio properties left at zero.
        QVERIFY(facts.lengthMs > 500);
        QVERIFY(facts.bitrateKbps > 0);
    }
    // The folder path is valid but is no audio file, and inspecting it must give a plain negative
    // answer.
    QVERIFY(!inspector.inspect(folder.path()).isMpegAudio); // a folder
}

void PlatformServicesTest::messageBoxStyles_data() {
    QTest::addColumn<MessageKind>("kind");
    QTest::addColumn<int>("icon");
    QTest::newRow("error") << MessageKind::Error << int(QMessageBox::Critical);
    QTest::newRow("notice") << MessageKind::Notice << int(QMessageBox::NoIcon);
}

void PlatformServicesTest::messageBoxStyles() {
    QFETCH(MessageKind, kind);
    QFETCH(int, icon);
    QtUserInterfaceService ui;
    bool inspected = false;
    // Queued before messageBox is called, since that call does not return until the box is closed.
    // The box is therefore examined while it is open, and accept lets the test go on.
    whenShown<QMessageBox>([&](QMessageBox* box) {
        QCOMPARE(int(box->icon()), icon);
        QCOMPARE(box->windowTitle(), QStringLiteral("出错了"));
        QCOMPARE(box->text(), QStringLiteral("游戏目录错误！"));
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(box->isModal());
        inspected = true;
        box->accept();
    });
    ui.messageBox(QStringLiteral("游戏目录错误！"), kind, QStringLiteral("出错了"));
    // Set after the last check in the callback, so this fails if the callback stopped early or
    // never ran.
    QVERIFY(inspected);
}

void PlatformServicesTest::cancelledFolderDialogGivesEmptyText() {
    QtUserInterfaceService ui;
    QString title;
    QString openedIn;
    // The dialog's details are copied out here and compared after it has closed. Rejecting it
    // plays the part of a user who cancels.
    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        openedIn = dialog->directory().absolutePath();
        dialog->reject();
    });
    QCOMPARE(ui.browseForFolder(QStringLiteral("请选择存放MP3的文件夹"), m_dir.path()), QString());
    QCOMPARE(title, QStringLiteral("请选择存放MP3的文件夹"));
    // Both sides go through QDir, so differences in how the path is written do not count.
    QCOMPARE(openedIn, QDir(m_dir.path()).absolutePath());
}

void PlatformServicesTest::processPendingEventsRunsWaitingEvents() {
    QtUserInterfaceService ui;
    bool ran = false;
    // A queued call is posted as an event even when caller and receiver share a thread. That is
    // why ran is still false on the next check and turns true only once processPendingEvents
    // delivers it.
    QMetaObject::invokeMethod(
        this, [&ran] { ran = true; }, Qt::QueuedConnection);
    QVERIFY(!ran);
    ui.processPendingEvents();
    QVERIFY(ran);
}

void PlatformServicesTest::copyReplacesWholeFileWithRisingReports() {
    // The extra 123 bytes make the size no multiple of any likely buffer size, so the copy has to
    // handle a short last piece.
    QByteArray content(9 * 1024 * 1024 + 123, '\0');
    // i * 7 alone repeats every 256 bytes, and i / 4096 shifts the pattern by one for each
    // 4096-byte page. Byte 0 is 0 and byte 4096 is 1, so neighbouring pages differ and a page
    // written in its neighbour's place shows up in the comparison.
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + i / 4096);
    const QString source = m_dir.path() + QStringLiteral("/big/new.mp3");
    const QString target = m_dir.path() + QStringLiteral("/big/music/battle.mp3");
    writeFile(source, content);
    writeFile(target, "old track");

    Result result;
    const auto reports = copyWithReports(source, target, result);
    QVERIFY2(result.ok(), qPrintable(result.detail));
    QCOMPARE(readFile(target), content);
    // With steps of 4 MiB the done values would be 0, 4194304, 8388608 and finally 9437307, the
    // full size. Requiring only three leaves some room in how the steps fall.
    QVERIFY(reports.size() >= 3); // one before the first byte, then every 4 MiB
    QCOMPARE(reports.front(), std::make_pair(std::int64_t(content.size()), std::int64_t(0)));
    QCOMPARE(reports.back().second, std::int64_t(content.size()));
    // Strictly rising, so a repeated value fails too; the full size may be reported only once.
    for (size_t i = 1; i < reports.size(); ++i)
        QVERIFY(reports[i].second > reports[i - 1].second);
    // Any visible working file left beside the target would appear in this list.
    QCOMPARE(QDir(m_dir.path() + QStringLiteral("/big/music")).entryList(QDir::Files),
             QStringList{QStringLiteral("battle.mp3")});
}

void PlatformServicesTest::copyOfEmptyFileReportsOnce() {
    const QString source = m_dir.path() + QStringLiteral("/empty-copy/new.mp3");
    const QString target = m_dir.path() + QStringLiteral("/empty-copy/battle.mp3");
    writeFile(source);
    writeFile(target, "old track");
    Result result;
    const auto reports = copyWithReports(source, target, result);
    QVERIFY(result.ok());
    QCOMPARE(QFileInfo(target).size(), 0);
    // For an empty file the report before the first byte and the one at the end are both 0 of 0,
    // and they must not be sent twice.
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
    Result result;
    copyWithReports(source, target, result);
    QVERIFY(result.ok());
    QCOMPARE(QFile::permissions(target), mode);
}

void PlatformServicesTest::copyFailuresLeaveTargetAlone_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("failure");

    // These files are made once for all rows, and two rows aim at the same battle.mp3. A failed
    // copy that damaged it would therefore affect later rows as well.
    const QString base = m_dir.path() + QStringLiteral("/fail/");
    writeFile(base + QStringLiteral("new.mp3"), "new");
    writeFile(base + QStringLiteral("music/battle.mp3"), "old track");
    QDir().mkpath(base + QStringLiteral("music/folder.mp3"));
    QDir().mkpath(base + QStringLiteral("a-folder.mp3"));

    QTest::newRow("missing source")
        << base + QStringLiteral("gone.mp3") << base + QStringLiteral("music/battle.mp3")
        << int(Failure::SourceUnreadable);
    QTest::newRow("source is a folder")
        << base + QStringLiteral("a-folder.mp3") << base + QStringLiteral("music/battle.mp3")
        << int(Failure::SourceUnreadable);
    // The folder nomusic is never created. The copier has to report that it is missing instead of
    // making it.
    QTest::newRow("target folder missing")
        << base + QStringLiteral("new.mp3") << base + QStringLiteral("nomusic/battle.mp3")
        << int(Failure::TargetFolderMissing);
    QTest::newRow("target is a folder")
        << base + QStringLiteral("new.mp3") << base + QStringLiteral("music/folder.mp3")
        << int(Failure::TargetIsFolder);
}

void PlatformServicesTest::copyFailuresLeaveTargetAlone() {
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(int, failure);
    // Listing the target's folder before and after shows whether a failed copy added or removed a
    // visible entry. For the missing folder both lists are empty, so one that had been created
    // would show through its "." and ".." entries.
    const QStringList before = QDir(QFileInfo(target).absolutePath()).entryList();
    const bool wasFile = QFileInfo(target).isFile();
    const QByteArray old = readFile(target);

    Result result;
    copyWithReports(source, target, result);
    QCOMPARE(int(result.failure), failure);
    // Old contents exist only where the target was a regular file; the rows with a folder as
    // target or without a target folder have none to compare.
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
    // 5 MiB is more than one 4 MiB reporting step, so the copy between file systems needs more
    // than a single step.
    const QByteArray content(5 * 1024 * 1024, 'm');
    const QString source = m_dir.path() + QStringLiteral("/cross/new.mp3");
    writeFile(source, content);
    writeFile(ram.path() + QStringLiteral("/battle.mp3"), "old");
    Result result;
    copyWithReports(source, ram.path() + QStringLiteral("/battle.mp3"), result);
    QVERIFY2(result.ok(), qPrintable(result.detail));
    QCOMPARE(readFile(ram.path() + QStringLiteral("/battle.mp3")), content);
}

void PlatformServicesTest::copyReplacesLinksByName_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a file outside the game") << QStringLiteral("absolute");
    QTest::newRow("relative link") << QStringLiteral("relative");
    QTest::newRow("hard link") << QStringLiteral("hard");
}

// The copy must replace the directory entry called battle.mp3, not write through it. Opening the
// target and overwriting it in place would change the user's library file in all three rows.
void PlatformServicesTest::copyReplacesLinksByName() {
    QFETCH(QString, kind);
    QTemporaryDir root;
    const QString library = root.filePath(QStringLiteral("library/favourite.mp3"));
    const QString music = root.filePath(QStringLiteral("game/music/"));
    const QString track = music + QStringLiteral("battle.mp3");
    const QString source = root.filePath(QStringLiteral("new.mp3"));
    QVERIFY(writeFile(library, "the user's own song"));
    QVERIFY(writeFile(source, "the new song"));
    // The link calls below do not create folders, so the one holding the track must exist first.
    QVERIFY(QDir().mkpath(music));
    const QByteArray trackBytes = QFile::encodeName(track);
    // A relative link is resolved from the folder that holds it: game/music/../../library leads
    // back to library under root. It is made with symlink so that exactly this text is stored. The
    // hard link is a second name for the same file, with no link text to recognise it by.
    if (kind == u"absolute")
        QVERIFY(QFile::link(library, track));
    else if (kind == u"relative")
        QCOMPARE(::symlink("../../library/favourite.mp3", trackBytes.constData()), 0);
    else
        QCOMPARE(::link(QFile::encodeName(library).constData(), trackBytes.constData()), 0);

    Result result;
    copyWithReports(source, track, result);
    QVERIFY2(result.ok(), qPrintable(result.detail));
    QCOMPARE(readFile(library), QByteArray("the user's own song"));
    QVERIFY(!QFileInfo(track).isSymLink());
    QCOMPARE(readFile(track), QByteArray("the new song"));
    // Hidden entries are included, so a leftover working file whose name starts with a dot would
    // be noticed too.
    QCOMPARE(QDir(music).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("battle.mp3")});
}

void PlatformServicesTest::copyKeepsOwnerAndMode() {
    QTemporaryDir root;
    const QString track = root.filePath(QStringLiteral("battle.mp3"));
    const QString source = root.filePath(QStringLiteral("new.mp3"));
    QVERIFY(writeFile(track, "old"));
    QVERIFY(writeFile(source, "new"));
    const QByteArray path = QFile::encodeName(track);
    QCOMPARE(::chmod(path.constData(), 0444), 0); // read-only for everybody
    // Giving a file to another owner normally takes root's rights, so the result is remembered and
    // the ownership checks run only if it worked.
    const bool canChown = ::chown(path.constData(), 4321, 4321) == 0;

    Result result;
    copyWithReports(source, track, result);
    // The struct keyword is needed because the function stat has the same name as the type.
    struct stat after {};
    QCOMPARE(::stat(path.constData(), &after), 0);
    if (::geteuid() == 0) {
        // Root may write a read-only file: the game's owner and mode stay.
        QVERIFY2(result.ok(), qPrintable(result.detail));
        QCOMPARE(readFile(track), QByteArray("new"));
        // The mask drops the file type bits from st_mode and keeps the permission bits along with
        // set-user-ID, set-group-ID and sticky.
        QCOMPARE(after.st_mode & 07777, mode_t(0444));
        if (canChown) {
            QCOMPARE(after.st_uid, uid_t(4321));
            QCOMPARE(after.st_gid, gid_t(4321));
        }
    } else {
        // On Unix, renaming over a file needs write permission on the folder only, so the system
        // would not stop a read-only track from being replaced that way. The refusal has to come
        // from the copier checking the target itself.
        QCOMPARE(int(result.failure), int(Failure::TargetReadOnly));
        QCOMPARE(readFile(track), QByteArray("old"));
    }
}

void PlatformServicesTest::copyRefusesOverlongPath() {
    QTemporaryDir root;
    const QString source = root.filePath(QStringLiteral("new.mp3"));
    QVERIFY(writeFile(source, "new"));
    // The name is 304 characters long, beyond the 255-byte limit for one name on common Linux file
    // systems, although the path as a whole is still short.
    const QString track = root.filePath(QString(300, u'a') + QStringLiteral(".mp3"));
    Result result;
    copyWithReports(source, track, result);
    QCOMPARE(int(result.failure), int(Failure::PathTooLong));
    QCOMPARE(QDir(root.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("new.mp3")});
}

void PlatformServicesTest::linkReplacingMakesTheLink() {
    QTemporaryDir root;
    const QString track = root.filePath(QStringLiteral("battle.mp3"));
    QVERIFY(writeFile(track, "a replacement"));
    SafeFileCopier copier;
    // The link text is relative and nothing here creates the file it names. The call must
    // therefore accept a target that does not exist and store the text unchanged.
    const Result result = copier.linkReplacing(QStringLiteral("../shared/battle.mp3"), track);
    QVERIFY2(result.ok(), qPrintable(result.detail));
    QVERIFY(QFileInfo(track).isSymLink());
    // readlink does not add a terminating zero. The array starts out zeroed and the last byte is
    // withheld from the call, so the text always ends properly.
    char text[256] = {};
    QVERIFY(::readlink(QFile::encodeName(track).constData(), text, sizeof text - 1) > 0);
    QCOMPARE(QByteArray(text), QByteArray("../shared/battle.mp3"));
    // Qt lists broken symbolic links only when QDir::System is set; without it the new link would
    // be missing from the result.
    QCOMPARE(QDir(root.path())
                 .entryList(QDir::System | QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("battle.mp3")});
}

void PlatformServicesTest::audioPlaysAndStops() {
    QtAudioService audio;
    audio.play(kTone, 10);
    // Playback starts asynchronously, so the test polls while the event loop runs. An advancing
    // position shows that sound is really being played, which isPlaying alone would not prove.
    QTRY_VERIFY_WITH_TIMEOUT(audio.position() > 200, 10000);
    QVERIFY(audio.isPlaying());
    audio.stop();
    QVERIFY(!audio.isPlaying());
    // After a stop the position has to stand still. The wait gives a player that was still running
    // time to move it.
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
    // The bytes follow a fixed formula, so every run feeds the player the same junk.
    QByteArray bytes(4096, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131) ^ 0x5a);
    writeFile(noise, bytes);

    // One service goes through all the bad paths, so an error state left by one of them would
    // carry over to the next and to the real track at the end.
    QtAudioService audio;
    for (const QString& path :
         {noise, m_dir.path(), m_dir.path() + QStringLiteral("/none.mp3"), QString()}) {
        audio.play(path, 10);
        // Errors can arrive through the event loop after play has returned, and qWait keeps that
        // loop running.
        QTest::qWait(300); // let the player find out
        audio.stop();
        QVERIFY(!audio.isPlaying());
    }
    // Still able to play afterwards.
    audio.play(kTone, 1);
    QTRY_VERIFY_WITH_TIMEOUT(audio.position() > 200, 10000);
    audio.stop();
}

void PlatformServicesTest::lazyAudioLoadsTheModuleOnFirstPreview() {
    LazyAudioService audio({QStringLiteral(TESSAROON_AUDIO_MODULE)});
    audio.stop();
    audio.play(QString(), 1); // stopping needs no player
    // Neither a stop nor an empty path may cause the module to load; only a real track does.
    QVERIFY(!audio.isLoaded());
    audio.play(kTone, 10);
    // Checked straight after play without waiting, so loading has to be finished by the time the
    // call returns.
    QVERIFY(audio.isLoaded());
    QTRY_VERIFY_WITH_TIMEOUT(audio.position() > 200, 10000);
    QVERIFY(audio.isPlaying());
    audio.stop();
    QVERIFY(!audio.isPlaying());
}

void PlatformServicesTest::lazyAudioWithoutModulePlaysNothing() {
    // Neither path can be loaded, for different reasons: the first lies in a folder that is never
    // created, and the second exists but is an MP3 file.
    LazyAudioService audio({m_dir.path() + QStringLiteral("/missing/tessaroon_audio"), kTone});
    audio.play(kTone, 10);
    QVERIFY(!audio.isLoaded());
    audio.play(kTone, 10); // tried once, not again for every preview
    // Leaves time for playback that might start late, so the checks below do not pass merely
    // because they came too early.
    QTest::qWait(300);
    QVERIFY(!audio.isPlaying());
    QCOMPARE(audio.position(), qint64(0));
    audio.stop();
}

// Supplies main with an application object, which the dialogs, timers and queued calls need. The
// moc output is included after it because the Q_OBJECT class is defined in a source file and not
// in a header.
QTEST_MAIN(PlatformServicesTest)
#include "test_platform_services.moc"
