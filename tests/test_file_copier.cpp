// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The safe copier: whole or not at all, links, owner and mode.

#include "platform/SafeFileCopier.h"
#include "session/Texts.h"
#include "support/GameFixture.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <thread>
#include <utility>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <vector>

namespace {
// Runs one copy whose callback never asks to stop, so an outcome other than ok comes from the
// copier and not from the test. The reports come back in call order as (total, done) pairs. The
// result goes out through a parameter, which lets a test run a second copy and overwrite the first
// outcome.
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

// QtTest runs the private slots one after another on a single object. Tests that write to the
// shared m_dir each keep to a subfolder of their own, and the others make their own QTemporaryDir.
// This matters because many tests compare a whole folder listing, which a stray file from another
// test would upset.
class FileCopierTest : public QObject {
    Q_OBJECT

private slots:
    void copyReplacesWholeFileWithRisingReports();
    void copyOfEmptyFileReportsOnce();
    void copyKeepsTargetPermissions();
    // QtTest pairs a slot with its _data slot by name alone, so the two have to be renamed
    // together. The _data slot runs once, then the test runs once for each row.
    void copyFailuresLeaveTargetAlone_data();
    void copyFailuresLeaveTargetAlone();
    void copyAcrossFileSystems();
    void copyReplacesLinksByName_data();
    void copyReplacesLinksByName();
    void copyKeepsOwnerAndMode();
    void copyRefusesOverlongPath();
    void copyWorksPastTheOldPathLimit();
    void trackInUseIsRefused();
    void copiesIntoOneFolderAtOnceBothLand();
    void readOnlyTrackIsRefusedAndAttributesKept();
    void linkReplacingMakesTheLink();
    void songChangedDuringCopyIsNotCommitted_data();
    void songChangedDuringCopyIsNotCommitted();
    void leftoverTemporaryFilesAreSwept();
    void overlongSongPathIsPathTooLong();

private:
    QTemporaryDir m_dir;
};

void FileCopierTest::copyReplacesWholeFileWithRisingReports() {
    // The size is no multiple of 4 MiB, so the copy ends on a partial step. With a report at each
    // step, done would read 0, 4 MiB, 8 MiB and then 9 MiB + 123.
    QByteArray content(9 * 1024 * 1024 + 123, '\0');
    // i * 7 alone repeats every 256 bytes; i / 4096 shifts it by one from one 4 KiB block to the
    // next. Byte 0 is 0 and byte 4096 is 1, so neighbouring blocks differ and swapping them would
    // show in the comparison.
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + i / 4096);
    const QString source = m_dir.path() + QStringLiteral("/big/new.mp3");
    const QString target = m_dir.path() + QStringLiteral("/big/music/battle.mp3");
    // No folder is made beforehand: the tests rely on writeFile to create the missing ones.
    writeFile(source, content);
    writeFile(target, "old track");

    Result result;
    const auto reports = copyWithReports(source, target, result);
    QVERIFY2(result.ok(), qPrintable(result.detail));
    QCOMPARE(readFile(target), content);
    QVERIFY(reports.size() >= 3); // one before the first byte, then every 4 MiB
    QCOMPARE(reports.front(), std::make_pair(std::int64_t(content.size()), std::int64_t(0)));
    QCOMPARE(reports.back().second, std::int64_t(content.size()));
    // Strictly rising means that the end may be reported only once, even when the last chunk
    // completes the file.
    for (size_t i = 1; i < reports.size(); ++i)
        QVERIFY(reports[i].second > reports[i - 1].second);
    QCOMPARE(QDir(m_dir.path() + QStringLiteral("/big/music")).entryList(QDir::Files),
             QStringList{QStringLiteral("battle.mp3")});
}

// For an empty song the report before the first byte is also the final one, so exactly one (0, 0)
// pair is expected. A callback that waits for done == total must therefore allow for a total of
// zero.
void FileCopierTest::copyOfEmptyFileReportsOnce() {
    const QString source = m_dir.path() + QStringLiteral("/empty-copy/new.mp3");
    const QString target = m_dir.path() + QStringLiteral("/empty-copy/battle.mp3");
    writeFile(source);
    writeFile(target, "old track");
    Result result;
    const auto reports = copyWithReports(source, target, result);
    QVERIFY(result.ok());
    QCOMPARE(QFileInfo(target).size(), 0);
    QCOMPARE(reports.size(), size_t(1));
    QCOMPARE(reports.front(), std::make_pair(std::int64_t(0), std::int64_t(0)));
}

void FileCopierTest::copyKeepsTargetPermissions() {
#ifdef Q_OS_WIN
    // QSKIP returns from the test here, so the rest is still compiled on Windows but does not run.
    QSKIP("Windows has no mode bits: readOnlyTrackIsRefusedAndAttributesKept");
#endif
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
    // On disk the mode is 0600. QFile::permissions reports the current user's access in the User
    // flags beside the Owner flags, so mode has to name both for this comparison to hold.
    QCOMPARE(QFile::permissions(target), mode);
}

void FileCopierTest::copyFailuresLeaveTargetAlone_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("failure");

    // These files are made once, before the first row, and shared by all the rows. That works
    // because a refused copy must leave them as they were, so the next row finds the same state.
    const QString base = m_dir.path() + QStringLiteral("/fail/");
    writeFile(base + QStringLiteral("new.mp3"), "new");
    writeFile(base + QStringLiteral("music/battle.mp3"), "old track");
    // Both folders carry a song's extension, so only a look at the file system, not the name, can
    // tell that they are folders.
    QDir().mkpath(base + QStringLiteral("music/folder.mp3"));
    QDir().mkpath(base + QStringLiteral("a-folder.mp3"));

    QTest::newRow("missing source")
        << base + QStringLiteral("gone.mp3") << base + QStringLiteral("music/battle.mp3")
        << int(Failure::SourceUnreadable);
    QTest::newRow("source is a folder")
        << base + QStringLiteral("a-folder.mp3") << base + QStringLiteral("music/battle.mp3")
        << int(Failure::SourceUnreadable);
    // The folder nomusic is never created, so the listing taken before the copy is empty. If the
    // copier made the folder, the later listing would hold at least "." and "..", as the default
    // filter includes them, and the test would fail.
    QTest::newRow("target folder missing")
        << base + QStringLiteral("new.mp3") << base + QStringLiteral("nomusic/battle.mp3")
        << int(Failure::TargetFolderMissing);
    QTest::newRow("target is a folder")
        << base + QStringLiteral("new.mp3") << base + QStringLiteral("music/folder.mp3")
        << int(Failure::TargetIsFolder);
}

void FileCopierTest::copyFailuresLeaveTargetAlone() {
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(int, failure);
    const QStringList before = QDir(QFileInfo(target).absolutePath()).entryList();
    // In two rows the target is missing or a folder, so there is no old content to compare. For
    // those the result code and the folder listing carry the test.
    const bool wasFile = QFileInfo(target).isFile();
    const QByteArray old = readFile(target);

    Result result;
    copyWithReports(source, target, result);
    // The enum travels through the data table as an int, so a mismatch is printed as two numbers.
    QCOMPARE(int(result.failure), failure);
    if (wasFile)
        QCOMPARE(readFile(target), old);
    QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(), before);
}

void FileCopierTest::copyAcrossFileSystems() {
    // A RAM-backed folder sits on another file system than the temporary folder,
    // where the kernel may refuse the fast copy call.
    QTemporaryDir ram(QStringLiteral("/dev/shm/tessaroon-XXXXXX"));
    if (!ram.isValid())
        QSKIP("no /dev/shm here");
    // 5 MiB is more than one 4 MiB step, so the copy has to carry on correctly after its first
    // chunk on this path too.
    const QByteArray content(5 * 1024 * 1024, 'm');
    const QString source = m_dir.path() + QStringLiteral("/cross/new.mp3");
    writeFile(source, content);
    writeFile(ram.path() + QStringLiteral("/battle.mp3"), "old");
    Result result;
    copyWithReports(source, ram.path() + QStringLiteral("/battle.mp3"), result);
    QVERIFY2(result.ok(), qPrintable(result.detail));
    QCOMPARE(readFile(ram.path() + QStringLiteral("/battle.mp3")), content);
}

// Each kind picks a branch in the test, where whatever is neither absolute nor relative becomes a
// hard link. A new kind needs its own branch.
void FileCopierTest::copyReplacesLinksByName_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a file outside the game") << QStringLiteral("absolute");
    QTest::newRow("relative link") << QStringLiteral("relative");
    QTest::newRow("hard link") << QStringLiteral("hard");
}

void FileCopierTest::copyReplacesLinksByName() {
    QFETCH(QString, kind);
    QTemporaryDir root;
    const QString library = root.filePath(QStringLiteral("library/favourite.mp3"));
    const QString music = root.filePath(QStringLiteral("game/music/"));
    const QString track = music + QStringLiteral("battle.mp3");
    const QString source = root.filePath(QStringLiteral("new.mp3"));
    QVERIFY(writeFile(library, "the user's own song"));
    QVERIFY(writeFile(source, "the new song"));
    // Making a link does not create the folder it goes into, so the music folder must exist first.
    QVERIFY(QDir().mkpath(music));
    if (kind == u"absolute") {
        MAKE_SYMBOLIC_LINK(library, track);
    } else if (kind == u"relative") {
        // A relative link is resolved from the folder that holds it: from game/music, two steps up
        // lead to the root, and from there to library/favourite.mp3.
        MAKE_SYMBOLIC_LINK(QStringLiteral("../../library/favourite.mp3"), track);
    } else {
        // A hard link is a second name for the same data and needs both names on one file system,
        // which the common root provides. The error_code overload reports a failure as a test
        // message instead of throwing.
        std::error_code linked;
        std::filesystem::create_hard_link(QFileInfo(library).filesystemFilePath(),
                                          QFileInfo(track).filesystemFilePath(), linked);
        QVERIFY2(!linked, linked.message().c_str());
    }

    Result result;
    copyWithReports(source, track, result);
    QVERIFY2(result.ok(), qPrintable(result.detail));
    // Writing into the existing track would reach the user's song through any of the three links.
    // For the hard link this is the check that counts, as isSymLink was already false before the
    // copy.
    QCOMPARE(readFile(library), QByteArray("the user's own song"));
    QVERIFY(!QFileInfo(track).isSymLink());
    QCOMPARE(readFile(track), QByteArray("the new song"));
    QCOMPARE(QDir(music).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("battle.mp3")});
}

void FileCopierTest::copyKeepsOwnerAndMode() {
#ifdef Q_OS_WIN
    QSKIP("Windows has no owner and mode bits: readOnlyTrackIsRefusedAndAttributesKept, "
          "trackInUseIsRefused");
#else
    QTemporaryDir root;
    const QString track = root.filePath(QStringLiteral("battle.mp3"));
    const QString source = root.filePath(QStringLiteral("new.mp3"));
    QVERIFY(writeFile(track, "old"));
    QVERIFY(writeFile(source, "new"));
    const QByteArray path = QFile::encodeName(track);
    QCOMPARE(::chmod(path.constData(), 0444), 0); // read-only for everybody
    // Changing the owner normally takes root, and even root can be refused, for instance in a
    // container that does not map the id. The outcome is therefore recorded and the owner checked
    // only if the change was made.
    const bool canChown = ::chown(path.constData(), 4321, 4321) == 0;

    Result result;
    copyWithReports(source, track, result);
    struct stat after {};
    // The file is looked up by name after the copy, so this reads the owner and mode of whichever
    // file now stands in the track's place.
    QCOMPARE(::stat(path.constData(), &after), 0);
    if (::geteuid() == 0) {
        // Root may write a read-only file: the game's owner and mode stay.
        QVERIFY2(result.ok(), qPrintable(result.detail));
        QCOMPARE(readFile(track), QByteArray("new"));
        // st_mode also holds the file type; the mask leaves only the permission, set-id and sticky
        // bits for the comparison.
        QCOMPARE(after.st_mode & 07777, mode_t(0444));
        if (canChown) {
            QCOMPARE(after.st_uid, uid_t(4321));
            QCOMPARE(after.st_gid, gid_t(4321));
        }
    } else {
        // Without root the owner's missing write bit counts, even though renaming over the file
        // would only need write access to the folder. The copier has to check the track itself.
        QCOMPARE(int(result.failure), int(Failure::TargetReadOnly));
        QCOMPARE(readFile(track), QByteArray("old"));
    }
#endif
}

void FileCopierTest::copyRefusesOverlongPath() {
    QTemporaryDir root;
    const QString source = root.filePath(QStringLiteral("new.mp3"));
    QVERIFY(writeFile(source, "new"));
    // The name has 304 characters, while common file systems allow 255 for a single name. The
    // whole path stays far shorter than a Linux path may be, so it is the name that is too long.
    const QString track = root.filePath(QString(300, u'a') + QStringLiteral(".mp3"));
    Result result;
    copyWithReports(source, track, result);
    QVERIFY2(result.failure == Failure::PathTooLong, qPrintable(result.detail));
    QCOMPARE(QDir(root.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("new.mp3")});
}

// Games installed deep in a Steam library have paths past Windows' old
// 260-character limit.
void FileCopierTest::copyWorksPastTheOldPathLimit() {
    QTemporaryDir root;
    QString folder = root.path();
    // Each round adds a slash and a name of 50 characters, so no single name is too long, only the
    // path as a whole. A root of 30 characters grows to 336 in six rounds.
    while (folder.size() < 300)
        folder += QStringLiteral("/a folder with a long name, as Steam libraries have");
    const QString track = folder + QStringLiteral("/music/battle.mp3");
    const QString source = root.filePath(QStringLiteral("new.mp3"));
    QVERIFY(writeFile(source, "new"));
    QVERIFY(writeFile(track, "old"));
    Result result;
    copyWithReports(source, track, result);
    QVERIFY2(result.ok(), qPrintable(result.detail));
    QCOMPARE(readFile(track), QByteArray("new"));
    QCOMPARE(QDir(folder + QStringLiteral("/music")).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("battle.mp3")});
}

// The running game holds its tracks open and lets others read them, not
// delete them: the track cannot be replaced and is left as it was.
void FileCopierTest::trackInUseIsRefused() {
#ifndef Q_OS_WIN
    QSKIP("only Windows refuses to replace a file another program has open");
#else
    QTemporaryDir root;
    const QString track = root.filePath(QStringLiteral("battle.mp3"));
    const QString source = root.filePath(QStringLiteral("new.mp3"));
    QVERIFY(writeFile(track, "old"));
    QVERIFY(writeFile(source, "new"));
    // Sharing only FILE_SHARE_READ makes Windows refuse other programs that want to write, delete
    // or rename the file while this handle is open.
    HANDLE game = ::CreateFileW(reinterpret_cast<const wchar_t*>(track.utf16()), GENERIC_READ,
                                FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // Without this check a failed open would leave the track free, and the copy would succeed for
    // the wrong reason.
    QVERIFY(game != INVALID_HANDLE_VALUE);

    Result result;
    // The handle is closed right after the copy, before any check. A failing check returns from
    // the test at once and would leave the file open, and the temporary folder could then not be
    // removed.
    copyWithReports(source, track, result);
    ::CloseHandle(game);
    QCOMPARE(int(result.failure), int(Failure::TargetInUse));
    // The message tells the user that the old music was not changed; the next checks hold the
    // copier to that.
    QCOMPARE(
        Texts::replaceFailure(result),
        QStringLiteral("替换失败：游戏正在使用这首音乐，请先退出游戏再替换。原来的音乐没有改动。"));
    QCOMPARE(readFile(track), QByteArray("old"));
    QCOMPARE(QDir(root.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("battle.mp3"), QStringLiteral("new.mp3")}));

    // Once the game has quit, the same replacement goes through.
    copyWithReports(source, track, result);
    QVERIFY2(result.ok(), qPrintable(result.detail));
    QCOMPARE(readFile(track), QByteArray("new"));
#endif
}

// A copy that waits for a moment's holder of its track to let go keeps its
// new file; another copy into the same folder meanwhile, which sweeps up what
// crashed copies left there, must not take it.
void FileCopierTest::copiesIntoOneFolderAtOnceBothLand() {
#ifndef Q_OS_WIN
    QSKIP("only Windows leaves a named file beside the track while a copy waits");
#else
    QTemporaryDir root;
    const QString battle = root.filePath(QStringLiteral("battle.mp3"));
    const QString calm = root.filePath(QStringLiteral("calm.mp3"));
    const QString source = root.filePath(QStringLiteral("new.mp3"));
    QVERIFY(writeFile(battle, "old battle"));
    QVERIFY(writeFile(calm, "old calm"));
    QVERIFY(writeFile(source, "new"));

    // The callback and the second thread use these variables by reference, so they are declared
    // outside both and live until the thread has been joined.
    HANDLE holder = INVALID_HANDLE_VALUE;
    std::thread other;
    Result otherResult;
    SafeFileCopier copier;
    const Result result =
        copier.copyReplacing(source, battle, [&](std::int64_t total, std::int64_t done) {
            // The thread must start only once, as assigning to a std::thread that is still
            // joinable ends the program. It stays joinable after its work is done, until join is
            // called.
            if (done == total && total > 0 && !other.joinable()) {
                // Whole and about to be put in place: something holds the track.
                holder =
                    ::CreateFileW(reinterpret_cast<const wchar_t*>(battle.utf16()), GENERIC_READ,
                                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
                // The first pause gives the battle copy time to meet the held track and start
                // waiting. Then the calm copy runs in the same folder, and after a second pause
                // the track is let go. The battle copy therefore has to keep trying for more than
                // 600 ms.
                other = std::thread([&] {
                    ::Sleep(300);
                    otherResult = SafeFileCopier().copyReplacing(
                        source, calm,
                        [](std::int64_t, std::int64_t) { return Progress::Continue; });
                    ::Sleep(300);
                    ::CloseHandle(holder);
                });
            }
            return Progress::Continue;
        });
    // The join comes before the checks for two reasons: otherResult is written by the thread, and
    // a failing check would return and destroy a thread that is still joinable, which ends the
    // program.
    other.join();
    QVERIFY(holder != INVALID_HANDLE_VALUE);
    QVERIFY2(otherResult.ok(), qPrintable(otherResult.detail));
    QVERIFY2(result.ok(), qPrintable(result.detail));
    QCOMPARE(readFile(battle), QByteArray("new"));
    QCOMPARE(readFile(calm), QByteArray("new"));
    QCOMPARE(QDir(root.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("battle.mp3"), QStringLiteral("calm.mp3"),
                          QStringLiteral("new.mp3")}));
#endif
}

// A read-only track is refused, as the user set it so; the attributes of a
// track that is replaced stay as they were.
void FileCopierTest::readOnlyTrackIsRefusedAndAttributesKept() {
#ifndef Q_OS_WIN
    QSKIP("file attributes are Windows' own: copyKeepsOwnerAndMode does this on Linux");
#else
    QTemporaryDir root;
    const QString track = root.filePath(QStringLiteral("battle.mp3"));
    const QString source = root.filePath(QStringLiteral("new.mp3"));
    QVERIFY(writeFile(track, "old"));
    QVERIFY(writeFile(source, "new"));
    // This pointer looks into track's own buffer, so track must stay unchanged while it is used.
    const auto path = reinterpret_cast<const wchar_t*>(track.utf16());
    QVERIFY(::SetFileAttributesW(path, FILE_ATTRIBUTE_READONLY));
    Result result;
    copyWithReports(source, track, result);
    QCOMPARE(int(result.failure), int(Failure::TargetReadOnly));
    QCOMPARE(readFile(track), QByteArray("old"));

    // SetFileAttributesW replaces the whole set, so this call also takes away the read-only
    // attribute that stopped the first copy.
    QVERIFY(::SetFileAttributesW(path, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    copyWithReports(source, track, result);
    QVERIFY2(result.ok(), qPrintable(result.detail));
    QCOMPARE(readFile(track), QByteArray("new"));
    QVERIFY(::GetFileAttributesW(path) & FILE_ATTRIBUTE_HIDDEN);
#endif
}

void FileCopierTest::linkReplacingMakesTheLink() {
    QTemporaryDir root;
    const QString track = root.filePath(QStringLiteral("battle.mp3"));
    QVERIFY(writeFile(track, "a replacement"));
    QVERIFY(writeFile(root.filePath(QStringLiteral("shared/battle.mp3")), "the original"));
    // A link is made and removed first, so that trouble with making links shows up here and not as
    // a failure of linkReplacing. It has to go again, because the last check expects just two
    // entries in the folder.
    MAKE_SYMBOLIC_LINK(QStringLiteral("battle.mp3"), root.filePath(QStringLiteral("probe.mp3")));
    QVERIFY(QFile::remove(root.filePath(QStringLiteral("probe.mp3"))));
    SafeFileCopier copier;
    // The first argument is the text of the link, read from the track's folder and not from the
    // current directory. The track is an ordinary file at this point and has to give way to the
    // link.
    const Result result = copier.linkReplacing(QStringLiteral("shared/battle.mp3"), track);
    QVERIFY2(result.ok(), qPrintable(result.detail));
    QVERIFY(QFileInfo(track).isSymLink());
    // symLinkTarget gives an absolute path even for a relative link, so this shows where the link
    // leads but not how it is written.
    QCOMPARE(QFileInfo(track).symLinkTarget(), root.filePath(QStringLiteral("shared/battle.mp3")));
#ifndef Q_OS_WIN
    // The link stays relative, as it was. (MinGW's std::filesystem cannot read
    // a link.)
    std::error_code read;
    const std::filesystem::path text =
        std::filesystem::read_symlink(QFileInfo(track).filesystemFilePath(), read);
    QVERIFY2(!read, read.message().c_str());
    QCOMPARE(QString::fromStdString(text.string()), QStringLiteral("shared/battle.mp3"));
#endif
    QCOMPARE(readFile(track), QByteArray("the original"));
    // QDir::System makes the listing include links whose target does not exist, so a broken link
    // left behind would be seen as well.
    QCOMPARE(QDir(root.path())
                 .entryList(QDir::System | QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("battle.mp3"), QStringLiteral("shared")}));
}

// Every copier keeps one rule: what is committed is the song as it was when
// the copy began. Changed during the copy (after the first chunk, from the
// copy's own thread, as another program would), it is refused and the track
// stays as it was.
void FileCopierTest::songChangedDuringCopyIsNotCommitted_data() {
    QTest::addColumn<QString>("change");
    // Each row needs a different clue. After a rewrite the size is the same and only the time has
    // moved. After a replacement the file being read is untouched, but the path names another one.
    // The last two rows change the size, down to 1024 bytes or up by four.
    QTest::newRow("rewritten in place, same size") << QStringLiteral("rewrite");
    QTest::newRow("replaced by another file") << QStringLiteral("replace");
    QTest::newRow("shortened") << QStringLiteral("shorten");
    QTest::newRow("grown") << QStringLiteral("grow");
}

void FileCopierTest::songChangedDuringCopyIsNotCommitted() {
    QFETCH(QString, change);
    QTemporaryDir root;
    const QString song = root.filePath(QStringLiteral("song.mp3"));
    const QString track = root.filePath(QStringLiteral("battle.mp3"));
    // 12 MiB makes three steps of 4 MiB, so after the first one there is still song left to read
    // when the change happens.
    const QByteArray original(12 * 1024 * 1024, 'a');
    QVERIFY(writeFile(song, original));
    QVERIFY(writeFile(track, "the game's track"));

    bool changed = false;
    QString notChanged; // why the change itself could not be made
    SafeFileCopier copier;
    const Result result = copier.copyReplacing(song, track, [&](std::int64_t, std::int64_t done) {
        // The report with done at 0 comes before the first byte, so the change waits for the next
        // one. The flag keeps later reports from changing the song again.
        if (done == 0 || changed)
            return Progress::Continue;
        changed = true;
        // A rewrite a moment after the copy opened the song, as a person or
        // a program would make it: the modification time moves on.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (change == QStringLiteral("rewrite")) {
            // ReadWrite keeps the existing content, where WriteOnly alone would cut the file to
            // nothing first. The block closes the file, so the new bytes are written out before
            // the copy goes on.
            QFile file(song);
            if (file.open(QIODevice::ReadWrite))
                file.write(QByteArray(original.size(), 'b'));
        } else if (change == QStringLiteral("replace")) {
            const QString other = root.filePath(QStringLiteral("other.mp3"));
            writeFile(other, QByteArray(original.size(), 'c'));
            std::error_code error;
            // std::filesystem::rename replaces an existing file, which QFile::rename refuses to
            // do. It also uses up other.mp3, so the final listing is the same for all the rows.
            std::filesystem::rename(QFileInfo(other).filesystemFilePath(),
                                    QFileInfo(song).filesystemFilePath(), error);
            if (error)
                notChanged = QString::fromStdString(error.message());
        } else if (change == QStringLiteral("shorten")) {
            QFile::resize(song, 1024);
        } else {
            QFile file(song);
            if (file.open(QIODevice::Append))
                file.write("more");
        }
        // The callback asks to go on even after the change, so the refusal must come from the
        // copier's own check and not from a cancelled copy.
        return Progress::Continue;
    });
    // If no report came after the first chunk, the song was never changed and the checks below
    // would say nothing about the rule.
    QVERIFY(changed);
#ifdef Q_OS_WIN
    // Windows lets another program rename over a file the copy reads (it is
    // opened sharing delete); Wine refuses while it is open.
    if (!notChanged.isEmpty() &&
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        QSKIP("Wine does not let a file that is open be renamed over");
#endif
    QVERIFY2(notChanged.isEmpty(), qPrintable(notChanged));
    QCOMPARE(int(result.failure), int(Failure::SourceChanged));
    QCOMPARE(readFile(track), QByteArray("the game's track"));
    QCOMPARE(QDir(root.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             (QStringList{QStringLiteral("battle.mp3"), QStringLiteral("song.mp3")}));
}

// A copy killed in mid-write can leave its temporary file beside the track;
// the next copy into that folder removes it. One that another copy is still
// writing stays (two copies at once: copiesIntoOneFolderAtOnceBothLand).
void FileCopierTest::leftoverTemporaryFilesAreSwept() {
    QTemporaryDir root;
    const QString song = root.filePath(QStringLiteral("song.mp3"));
    const QString track = root.filePath(QStringLiteral("battle.mp3"));
    QVERIFY(writeFile(song, "new"));
    QVERIFY(writeFile(track, "old"));
    const QString leftover = root.filePath(QStringLiteral(".tessaroon-5f3a9c"));
    QVERIFY(writeFile(leftover, "half a copy"));
    QFile old(leftover);
    // setFileTime works only on an open file, and ReadWrite opens it without emptying it.
    QVERIFY(old.open(QIODevice::ReadWrite));
    // Set back by 3600 seconds, the file looks like the remains of a copy that ended an hour ago,
    // not like one still being written.
    QVERIFY(old.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                            QFileDevice::FileModificationTime));
    // Closed before the copy starts, so that the test itself does not hold the file the copier is
    // to remove.
    old.close();
    // Not ours, though it looks alike: a name without the prefix stays.
    QVERIFY(writeFile(root.filePath(QStringLiteral("tessaroon-notes.txt")), "mine"));

    Result result;
    copyWithReports(song, track, result);
    QVERIFY2(result.ok(), qPrintable(result.detail));
    QCOMPARE(readFile(track), QByteArray("new"));
    // The leftover's name starts with a dot, so without QDir::Hidden it would be missing from this
    // list on Linux whether or not it had been removed.
    QCOMPARE(QDir(root.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             (QStringList{QStringLiteral("battle.mp3"), QStringLiteral("song.mp3"),
                          QStringLiteral("tessaroon-notes.txt")}));
}

void FileCopierTest::overlongSongPathIsPathTooLong() {
    QTemporaryDir root;
    const QString track = root.filePath(QStringLiteral("battle.mp3"));
    QVERIFY(writeFile(track, "old"));
    // A file with a name of 304 characters cannot be created on common file systems, so the song
    // does not exist either. The copier still has to say PathTooLong and not SourceUnreadable,
    // which is what a missing song with a short name gives.
    const QString song = root.filePath(QString(300, u's') + QStringLiteral(".mp3"));
    Result result;
    copyWithReports(song, track, result);
    QVERIFY2(result.failure == Failure::PathTooLong, qPrintable(result.detail));
    QCOMPARE(readFile(track), QByteArray("old"));
}

// The guiless main sets up a QCoreApplication, so the tests run without a display. The moc file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(FileCopierTest)
#include "test_file_copier.moc"
