// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The file service: listing, existence and names in any letter case.

#include "core/Game.h"
#include "platform/QtFileService.h"
#include "support/GameFixture.h"

#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
// Takes just the names out of a listing in file-manager order, so a caller that also needs the
// listing's other results has to call listFiles itself.
QStringList searchAll(QtFileService& files, const QString& folder,
                      const QString& wildcard = QStringLiteral("*.mp3")) {
    return files.listFiles(folder, wildcard, ListingOrder::FileManager).names;
}

} // namespace

// Checks the file service, and the track lookup in Game, against real files in temporary folders.
// Qt Test runs a slot ending in _data before the slot of the same name, then runs that test once
// for each row it added. The _data slots here that need shared files also write them, so their
// rows can only read. A test without a _data partner builds its own folder.
class FileServiceTest : public QObject {
    Q_OBJECT

private slots:
    void searchListsMp3FilesInFileManagerOrder_data();
    void searchListsMp3FilesInFileManagerOrder();
    void searchOrdersAFolderOfThousands();
    void tracksAreFoundByName_data();
    void tracksAreFoundByName();
    void fileExists_data();
    void fileExists();
    void entryNameIgnoringCase_data();
    void entryNameIgnoringCase();
    void searchCountsNamesThatAreNotUtf8();

private:
    // Lives as long as the test object and is shared by several tests. They keep apart by
    // subfolder: search, empty, thousands and exists. The name "nowhere" must stay unused, since
    // one row relies on it being missing.
    QTemporaryDir m_dir;
};

void FileServiceTest::searchListsMp3FilesInFileManagerOrder_data() {
    // Columns have to be declared before the first row. The values streamed into a row follow this
    // order, and each QFETCH must name a column with exactly the same type.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("wildcard");

    const QString root = m_dir.path() + QStringLiteral("/search");
    // The names that must not match *.mp3 each fail differently: another ending, mp3 in the
    // middle, no dot at all, or a leading dot, which keeps .hidden.mp3 out although its ending
    // fits.
    for (const char* name : {"b.mp3", "A.MP3", "track10.mp3", "track2.Mp3", "notes.txt",
                             "song.mp3.bak", "mp3", ".hidden.mp3", "c.FLAC", "d.ogg.txt"})
        writeFile(root + u'/' + QString::fromLatin1(name), "x");
    QDir().mkpath(root + QStringLiteral("/x.mp3")); // a folder, not a track
    QDir().mkpath(m_dir.path() + QStringLiteral("/empty"));

    // Letter case is ignored, so A comes before b, and digits compare as numbers, so track2 comes
    // before track10. A plain code-point sort would put track10 first.
    const QStringList tracks = {QStringLiteral("A.MP3"), QStringLiteral("b.mp3"),
                                QStringLiteral("track2.Mp3"), QStringLiteral("track10.mp3")};
    const QString mp3 = QStringLiteral("*.mp3");
    QTest::newRow("mixed folder") << root + u'/' << tracks << mp3;
    QTest::newRow("doubled separator") << root + QStringLiteral("//") << tracks << mp3;
    QTest::newRow("empty folder") << m_dir.path() + QStringLiteral("/empty/") << QStringList()
                                  << mp3;
    QTest::newRow("missing folder")
        << m_dir.path() + QStringLiteral("/nowhere/") << QStringList() << mp3;
    // Asking for a listing of something that is not a folder gives an empty list, just as a
    // missing folder does.
    QTest::newRow("a file, not a folder")
        << root + QStringLiteral("/notes.txt/") << QStringList() << mp3;
    // Semicolons separate the patterns, and the matches form one sorted list rather than a group
    // for each pattern: c.FLAC lands between b.mp3 and track2.Mp3. d.ogg.txt stays out because
    // *.ogg must match the whole name.
    QTest::newRow("several endings")
        << root + u'/'
        << QStringList{QStringLiteral("A.MP3"), QStringLiteral("b.mp3"), QStringLiteral("c.FLAC"),
                       QStringLiteral("track2.Mp3"), QStringLiteral("track10.mp3")}
        << QStringLiteral("*.mp3;*.flac;*.ogg");
    // The question mark stands for one character, so ?.flac takes c.FLAC, again without regard to
    // case. d.* shows that a pattern may leave the ending open.
    QTest::newRow("several patterns")
        << root + u'/' << QStringList{QStringLiteral("c.FLAC"), QStringLiteral("d.ogg.txt")}
        << QStringLiteral("?.flac;d.*");
}

void FileServiceTest::searchListsMp3FilesInFileManagerOrder() {
    QFETCH(QString, folder);
    QFETCH(QStringList, expected);
    QFETCH(QString, wildcard);
    QtFileService files;
    QCOMPARE(searchAll(files, folder, wildcard), expected);
}

// Enough names that they are put in order in batches on a thread of their
// own, written in a scrambled order and letter case: the listing is still the
// numbers' order, and names equal but for case come in code-point order.
void FileServiceTest::searchOrdersAFolderOfThousands() {
#ifdef Q_OS_WIN
    // Wine's collation keys put these names in another order than Windows'
    // own (track100 before TRACK2): a difference of Wine's, not of the batches.
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        QSKIP("Wine collates names of mixed case and numbers otherwise than Windows");
#endif
    const QString root = m_dir.path() + QStringLiteral("/thousands/");
    constexpr int kNames = 3000;
    const QStringList spellings{QStringLiteral("Track"), QStringLiteral("track"),
                                QStringLiteral("TRACK")};
    // Where letter case makes no other file (Windows), names equal but for it
    // cannot be made.
    QVERIFY(writeFile(root + QStringLiteral("probe")));
    // Asks the file system itself instead of the platform macro: if PROBE is found after writing
    // probe, case variants would overwrite each other and the three-way tie is left out.
    const bool caseMatters = !QFileInfo::exists(root + QStringLiteral("PROBE"));
    QVERIFY(QFile::remove(root + QStringLiteral("probe")));
    QStringList expected;
    for (int n = 1; n <= kNames; ++n) {
        // The spelling turns with the number: track1, TRACK2, Track3, track4. A sort that
        // respected case would gather each spelling into its own block instead of following the
        // numbers.
        expected << QStringLiteral("%1%2.mp3").arg(spellings[n % 3]).arg(n);
        // 1500 divides by 3, so Track1500.mp3 has just gone in at index 1499. The two variants
        // follow at 1500 and 1501, making 3002 names; the swap after writing puts the three in
        // code-point order.
        if (n == 1500 && caseMatters)
            expected << QStringLiteral("TRACK1500.Mp3") << QStringLiteral("track1500.MP3");
    }
    // 7 is prime to 3000 and 3002: every name is written once, far from its
    // neighbours.
    for (qsizetype i = 0, at = 0; i < expected.size(); ++i, at = (at + 7) % expected.size()) {
        writeFile(root + expected[at]);
        // The companion ends in .png with .mp3 inside the name, so half of the entries must be
        // filtered out of the listing.
        writeFile(root + expected[at] + QStringLiteral(".png"));
    }
    // "TRACK1500.Mp3", "Track1500.mp3", "track1500.MP3"
    if (caseMatters)
        std::swap(expected[1499], expected[1500]);
    QtFileService files;
    QCOMPARE(searchAll(files, root), expected);
    // As read, for finding names: the same names, in no promised order.
    QStringList asRead = files.listFiles(root, QStringLiteral("*.mp3"), ListingOrder::AsRead).names;
    // Sorting both sides the same way leaves a comparison of contents alone, which still notices a
    // lost or doubled name. It gives up the file-manager order in expected, so it has to come
    // after the ordered comparison.
    asRead.sort();
    expected.sort();
    QCOMPARE(asRead, expected);
}

// A track is found by name as the game's own system finds it, one name at a
// time or many among the same folder's names, with the same answers.
void FileServiceTest::tracksAreFoundByName_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("found"); // empty for none
    QTest::addColumn<QStringList>("alike");
    const QStringList folder{QStringLiteral("town.mp3"), QStringLiteral("Battle.mp3"),
                             QStringLiteral("BATTLE.mp3"), QStringLiteral("Ärger.mp3")};
    QTest::newRow("exact") << folder << "town.mp3"
                           << "town.mp3" << QStringList{};
    QTest::newRow("exact among case variants") << folder << "BATTLE.mp3"
                                               << "BATTLE.mp3" << QStringList{};
    // The result is the lowest in code-point order, BATTLE before Battle because A sorts before a,
    // while the list of alike names keeps the folder's order. In the exact rows that list stays
    // empty, even with a variant present.
    QTest::newRow("case variants, the lowest first")
        << folder << "battle.mp3"
        << "BATTLE.mp3" << QStringList{QStringLiteral("Battle.mp3"), QStringLiteral("BATTLE.mp3")};
    QTest::newRow("one in another case") << folder << "TOWN.MP3"
                                         << "town.mp3" << QStringList{QStringLiteral("town.mp3")};
    QTest::newRow("beyond ASCII") << folder << "äRGER.mp3"
                                  << "Ärger.mp3" << QStringList{QStringLiteral("Ärger.mp3")};
    QTest::newRow("none") << folder << "boss.mp3" << QString() << QStringList{};
    // The folder part is not stripped to reach town.mp3; the whole given text has to be a name in
    // the list.
    QTest::newRow("a path is no track") << folder << "../town.mp3" << QString() << QStringList{};
    QTest::newRow("an empty folder") << QStringList{} << "town.mp3" << QString() << QStringList{};
}

void FileServiceTest::tracksAreFoundByName() {
    QFETCH(QStringList, names);
    QFETCH(QString, given);
    QFETCH(QString, found);
    QFETCH(QStringList, alike);
    QStringList oneAlike;
    // Both lookups get the same names and separate output lists, so neither result can hide a
    // difference in the other.
    const std::optional<QString> one = Game::findTrack(names, given, &oneAlike);
    const Game::TrackNames index(names);
    QStringList manyAlike;
    const std::optional<QString> many = index.find(given, &manyAlike);
    // value_or turns "nothing found" into an empty string, which is how the rows write it.
    QCOMPARE(one.value_or(QString()), found);
    QCOMPARE(oneAlike, alike);
    QCOMPARE(many.value_or(QString()), found);
    QCOMPARE(manyAlike, alike);
}

void FileServiceTest::fileExists_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("exists");
    const QString base = m_dir.path() + QStringLiteral("/exists/");
    writeFile(base + QStringLiteral("soul.exe"));
    QDir().mkpath(base + QStringLiteral("folder"));
#ifndef Q_OS_WIN // where QFile::link makes shortcut files, not links
    QFile::link(base + QStringLiteral("soul.exe"), base + QStringLiteral("link.exe"));
    // The target gone.exe is never created. The link itself is still made, giving an entry whose
    // target is missing.
    QFile::link(base + QStringLiteral("gone.exe"), base + QStringLiteral("dangling.exe"));
#endif

    QTest::newRow("regular file") << base + QStringLiteral("soul.exe") << true;
    // base already ends in a slash, so this path has two in a row.
    QTest::newRow("doubled separator") << base + QStringLiteral("/soul.exe") << true;
#ifndef Q_OS_WIN
    QTest::newRow("link to a file") << base + QStringLiteral("link.exe") << true;
    QTest::newRow("dangling link") << base + QStringLiteral("dangling.exe") << false;
#endif
    // The folder is really there, yet the answer is false: the question is about files, not about
    // any entry of that name.
    QTest::newRow("folder") << base + QStringLiteral("folder") << false;
    QTest::newRow("missing") << base + QStringLiteral("missing.exe") << false;
    QTest::newRow("empty path") << QString() << false;
}

void FileServiceTest::fileExists() {
    QFETCH(QString, path);
    QFETCH(bool, exists);
    QtFileService files;
    QCOMPARE(files.fileExists(path), exists);
}

void FileServiceTest::entryNameIgnoringCase_data() {
    QTest::addColumn<QStringList>("entries"); // a trailing '/' makes a folder
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("found");
    const QString exe = QStringLiteral("soul.exe");
    QTest::newRow("exact") << QStringList{exe} << exe << exe;
    QTest::newRow("capitalised") << QStringList{"Soul.exe"} << exe << QStringLiteral("Soul.exe");
    QTest::newRow("upper case") << QStringList{"SOUL.EXE"} << exe << QStringLiteral("SOUL.EXE");
#ifndef Q_OS_WIN // where two spellings are one file
    // The exact spelling wins even though Soul.exe is lower in code-point order.
    QTest::newRow("both spellings") << QStringList{"Soul.exe", "soul.exe"} << exe << exe;
    // With no exact match the lowest spelling is taken: O sorts before o, so SOUL.EXE comes first.
    QTest::newRow("two other spellings")
        << QStringList{"SOUL.EXE", "Soul.exe"} << exe << QStringLiteral("SOUL.EXE");
#endif
    // Folders are found as well as files, and the answer is the bare name without the slash used
    // here to request a folder.
    QTest::newRow("folder") << QStringList{"Music/"} << QStringLiteral("music")
                            << QStringLiteral("Music");
    QTest::newRow("none") << QStringList{"soul.exe.bak"} << exe << QString();
}

void FileServiceTest::entryNameIgnoringCase() {
    QFETCH(QStringList, entries);
    QFETCH(QString, asked);
    QFETCH(QString, found);
    // A new folder for each row, because the rows reuse names in different spellings and leftovers
    // would change the answers.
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

void FileServiceTest::searchCountsNamesThatAreNotUtf8() {
#ifdef Q_OS_WIN
    QSKIP("Windows names are UTF-16: none is a byte string that is not UTF-8");
#endif
    QTemporaryDir folder;
    // Declared after folder, so it is destroyed before it, also when a failed QVERIFY returns
    // early.
    const RemovedOnExit removed(folder.path());
    QVERIFY(writeFile(folder.filePath(QStringLiteral("音乐.mp3"))));
    // GBK names, as an archive unpacked on Linux leaves them, and one that is
    // not a track at all.
    for (const char* raw : {"\xd2\xf4\xc0\xd6.mp3", "\xb2\xe2\xca\xd4.MP3", "x\xff.txt"}) {
        // The name is joined as raw bytes and opened with the POSIX call, since a QString could
        // not carry these bytes through to the disk unchanged.
        const QByteArray path = QFile::encodeName(folder.path()) + '/' + raw;
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    QtFileService files;
    // Calls the service directly because searchAll would drop the unlistable count.
    const FileListing listing =
        files.listFiles(folder.path(), QStringLiteral("*.mp3"), ListingOrder::FileManager);
    QCOMPARE(listing.names, QStringList{QStringLiteral("音乐.mp3")});
    // Two, not three: the wildcard applies to undecodable names too, in either case, so the .txt
    // entry is not counted.
    QCOMPARE(listing.unlistable, 2);
}

// Runs with a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(FileServiceTest)
#include "test_file_service.moc"
