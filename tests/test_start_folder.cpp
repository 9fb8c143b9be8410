// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Where the game folder dialog opens: the remembered folder, else the game in a
// Steam library, else home; and the reader of Steam's library list.
#include "core/GameFolderSuggestion.h"
#include "platform/QtPreferenceStore.h"
#include "platform/SteamLibraries.h"
#include "support/TestWindow.h"

#include <QSettings>
#include <QtTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {
const QByteArray kTwoLibraries = R"("libraryfolders"
{
	"0"
	{
		"path"		"/home/deck/.local/share/Steam"
		"label"		""
		"apps"
		{
			"228980"		"0"
		}
	}
	"1"
	{
		"path"		"/run/media/mmcblk0p1"
	}
}
)";
} // namespace

class StartFolderTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readsLibraryPaths_data();
    void readsLibraryPaths();
    void librariesFromEveryInstall();
    void listThatIsNoFileIsSkipped();
    void steamFolderFromTheRegistry();
    void startFolderOrder_data();
    void startFolderOrder();
    void windowOpensThereAndRemembersTheAcceptedFolder();
    void preferencesSurviveARestart();

private:
    QString home(const QString& relative = {}) const {
        return relative.isEmpty() ? m_home->path() : m_home->filePath(relative);
    }
    // A Steam library at `library` whose list is written at `vdf` under home,
    // holding the game at steamapps/common/<gameFolder>.
    void installSteamGame(const QString& vdf, const QString& library, const QString& gameFolder) {
        QVERIFY(writeFile(home(vdf), QByteArray("\"libraryfolders\" { \"0\" { \"path\" \"") +
                                         library.toUtf8() + "\" } }"));
        QVERIFY(writeFile(library + QStringLiteral("/steamapps/common/") + gameFolder +
                              QStringLiteral("/SOUL.EXE"),
                          "MZ"));
    }

    // Where Steam is installed in this test: under home, or on Windows where
    // the registry says, which the test then points at home.
    QString steamList(const QString& homeRelative) const {
#ifdef Q_OS_WIN
        Q_UNUSED(homeRelative);
        return QStringLiteral("Steam/steamapps/libraryfolders.vdf");
#else
        return homeRelative;
#endif
    }

    std::unique_ptr<QTemporaryDir> m_home;
    QByteArray m_realHome;
#ifdef Q_OS_WIN
    QVariant m_realSteamPath;
#endif
};

#ifdef Q_OS_WIN
namespace {
QSettings steamKey() {
    return QSettings(QStringLiteral("HKEY_CURRENT_USER\\Software\\Valve\\Steam"),
                     QSettings::NativeFormat);
}
} // namespace
#endif

void StartFolderTest::init() {
    m_home = std::make_unique<QTemporaryDir>();
    m_realHome = qgetenv("HOME");
    qputenv("HOME", home().toUtf8());
#ifdef Q_OS_WIN
    // Steam as Windows knows it: its place in the registry, written the way
    // Steam writes it (forward slashes, lower case).
    m_realSteamPath = steamKey().value(QStringLiteral("SteamPath"));
    steamKey().setValue(QStringLiteral("SteamPath"), home(QStringLiteral("Steam")).toLower());
#endif
}

void StartFolderTest::cleanup() {
    qputenv("HOME", m_realHome);
#ifdef Q_OS_WIN
    if (m_realSteamPath.isValid())
        steamKey().setValue(QStringLiteral("SteamPath"), m_realSteamPath);
    else
        steamKey().remove(QStringLiteral("SteamPath"));
#endif
}

void StartFolderTest::readsLibraryPaths_data() {
    QTest::addColumn<QByteArray>("vdf");
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("two libraries") << kTwoLibraries
                                   << QStringList{QStringLiteral("/home/deck/.local/share/Steam"),
                                                  QStringLiteral("/run/media/mmcblk0p1")};
    // SteamOS mounts a card by its label under the user's name.
    QTest::newRow("card mounted by its label")
        << QByteArray(R"("libraryfolders" { "0" { "path" "/home/deck/.local/share/Steam" } )"
                      R"("1" { "path" "/run/media/deck/SD Card 512" "label" "" } })")
        << QStringList{QStringLiteral("/home/deck/.local/share/Steam"),
                       QStringLiteral("/run/media/deck/SD Card 512")};
    QTest::newRow("spaces and escaped backslashes")
        << QByteArray(R"("libraryfolders" { "0" { "path" "D:\\Steam Library\\My \"Games\"" } })")
        << QStringList{QStringLiteral("D:\\Steam Library\\My \"Games\"")};
    QTest::newRow("a comment and CRLF lines")
        << QByteArray("// written by Steam\r\n\"libraryfolders\"\r\n{\r\n\t\"0\"\r\n\t{\r\n\t\t"
                      "\"path\"\t\t\"/games\"\r\n\t}\r\n}\r\n")
        << QStringList{QStringLiteral("/games")};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("truncated file")
        << kTwoLibraries.left(kTwoLibraries.indexOf("/run/media")) << QStringList{};
    QTest::newRow("block never closed")
        << kTwoLibraries.left(kTwoLibraries.lastIndexOf('}')) << QStringList{};
    QTest::newRow("not a vdf") << QByteArray("<html>404</html>") << QStringList{};
}

void StartFolderTest::readsLibraryPaths() {
    QFETCH(QByteArray, vdf);
    QFETCH(QStringList, paths);
    QCOMPARE(ParseLibraryFolderPaths(vdf), paths);
}

void StartFolderTest::librariesFromEveryInstall() {
#ifdef Q_OS_WIN
    QSKIP("Windows has one Steam, found in the registry: steamFolderFromTheRegistry");
#endif
    const QString native = QStringLiteral(".local/share/Steam/steamapps/libraryfolders.vdf");
    const QString legacy = QStringLiteral(".steam/steam/steamapps/libraryfolders.vdf");
    const QString flatpak = QStringLiteral(
        ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/libraryfolders.vdf");
    QVERIFY(writeFile(home(native), kTwoLibraries));
    QVERIFY(writeFile(home(legacy), kTwoLibraries)); // the same libraries again
    QVERIFY(writeFile(home(flatpak), R"("libraryfolders" { "0" { "path" "/flatpak/lib/" } })"));
    QCOMPARE(SteamLibraryFolders(home()),
             (QStringList{QStringLiteral("/home/deck/.local/share/Steam"),
                          QStringLiteral("/run/media/mmcblk0p1"), QStringLiteral("/flatpak/lib")}));
}

// A list that is a FIFO would wait for a writer forever, a link to /dev/zero
// would never end: neither is read.
void StartFolderTest::listThatIsNoFileIsSkipped() {
#ifdef Q_OS_WIN
    QSKIP("Windows has no FIFOs in its folders, nor a /dev/zero to link to");
#else
    const QString native = home(QStringLiteral(".local/share/Steam/steamapps/libraryfolders.vdf"));
    const QString legacy = home(QStringLiteral(".steam/steam/steamapps/libraryfolders.vdf"));
    QVERIFY(QDir().mkpath(QFileInfo(native).absolutePath()));
    QVERIFY(QDir().mkpath(QFileInfo(legacy).absolutePath()));
    QCOMPARE(::mkfifo(QFile::encodeName(native).constData(), 0644), 0);
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), legacy));
    QCOMPARE(SteamLibraryFolders(home()), QStringList{});
#endif
}

// On Windows Steam says where it is in the registry; on other systems it has
// its usual places under home.
void StartFolderTest::steamFolderFromTheRegistry() {
#ifndef Q_OS_WIN
    QCOMPARE(SteamFolders(home()).first(), home(QStringLiteral(".local/share/Steam")));
#else
    QCOMPARE(SteamFolders(home()), QStringList{home(QStringLiteral("Steam")).toLower()});
    QVERIFY(writeFile(home(steamList({})), kTwoLibraries));
    QCOMPARE(SteamLibraryFolders(home()),
             (QStringList{QStringLiteral("/home/deck/.local/share/Steam"),
                          QStringLiteral("/run/media/mmcblk0p1")}));
    steamKey().remove(QStringLiteral("SteamPath"));
    QCOMPARE(SteamFolders(home()), QStringList{});
    QCOMPARE(SteamLibraryFolders(home()), QStringList{});
#endif
}

void StartFolderTest::startFolderOrder_data() {
    QTest::addColumn<bool>("remembered");   // the remembered folder still exists
    QTest::addColumn<QString>("steamList"); // where the library list is, if any
    QTest::addColumn<bool>("damagedList");  // the list is cut short
    QTest::addColumn<QString>("expected");  // "remembered", "steam" or "home"
    const QString native = QStringLiteral(".local/share/Steam/steamapps/libraryfolders.vdf");
    const QString flatpak = QStringLiteral(
        ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/libraryfolders.vdf");
    QTest::newRow("remembered wins over Steam")
        << true << native << false << QStringLiteral("remembered");
    QTest::newRow("Steam when the remembered folder is gone")
        << false << native << false << QStringLiteral("steam");
    QTest::newRow("Steam from Flatpak") << false << flatpak << false << QStringLiteral("steam");
    QTest::newRow("home without Steam") << false << QString() << false << QStringLiteral("home");
    QTest::newRow("home with a damaged list") << false << native << true << QStringLiteral("home");
}

void StartFolderTest::startFolderOrder() {
    QFETCH(bool, remembered);
    QFETCH(QString, steamList);
    QFETCH(bool, damagedList);
    QFETCH(QString, expected);

    const QString rememberedFolder = home(QStringLiteral("games/Orvendel"));
    if (remembered)
        QVERIFY(QDir().mkpath(rememberedFolder));
    const QString library = home(QStringLiteral("SteamLibrary"));
#ifdef Q_OS_WIN
    if (steamList.contains(QStringLiteral(".var/app")))
        QSKIP("Windows has no Flatpak");
#endif
    if (!steamList.isEmpty())
        installSteamGame(this->steamList(steamList), library, QStringLiteral("Orvendel"));
    // Another game in the library, listed first, is not the one.
    QVERIFY(QDir().mkpath(library + QStringLiteral("/steamapps/common/Another Game")));
    if (damagedList) {
        QFile list(home(this->steamList(steamList)));
        QVERIFY(list.resize(list.size() - 5));
    }

    CountingFileService files;
    const QString start = GameFolderDialogStart(files, rememberedFolder, QDir::homePath());
    const QString wanted =
        expected == QStringLiteral("remembered") ? rememberedFolder
        : expected == QStringLiteral("steam")
            ? QDir::toNativeSeparators(library + QStringLiteral("/steamapps/common/Orvendel"))
            : QDir::homePath(); // HOME's on Linux; Windows has its own
    QCOMPARE(start, wanted);
}

void StartFolderTest::windowOpensThereAndRemembersTheAcceptedFolder() {
    UnusedCopier copier;
    TestWindow test(copier);
    const QString library = home(QStringLiteral("SteamLibrary"));
    installSteamGame(steamList(QStringLiteral(".steam/steam/steamapps/libraryfolders.vdf")),
                     library, QStringLiteral("Orvendel"));
    const QString steamGame =
        QDir::toNativeSeparators(library + QStringLiteral("/steamapps/common/Orvendel"));
    const QString otherGame = QDir::toNativeSeparators(home(QStringLiteral("copy of the game")));
    QVERIFY(writeFile(otherGame + QStringLiteral("/soul.exe"), "MZ"));

    // First the Steam game is suggested; the user picks another folder.
    test.ui.folderAnswers = {otherGame, home(QStringLiteral("SteamLibrary")), QString()};
    test.button(1)->click();
    QCOMPARE(test.ui.dialogStarts, QStringList{steamGame});
    QCOMPARE(test.preferences.folder, otherGame);
    // Next time the dialog opens at the accepted folder. A refused folder
    // (no game in it) and a cancel are not remembered.
    test.button(1)->click();
    test.button(1)->click();
    QCOMPARE(test.ui.dialogStarts, (QStringList{steamGame, otherGame, otherGame}));
    QCOMPARE(test.preferences.folder, otherGame);
}

void StartFolderTest::preferencesSurviveARestart() {
    const QString file = home(QStringLiteral("settings/tessaroon.conf"));
    QtPreferenceStore(file).rememberGameFolder(QStringLiteral("/games/Orvendel 游戏"));
    QCOMPARE(QtPreferenceStore(file).lastGameFolder(), QStringLiteral("/games/Orvendel 游戏"));
    QCOMPARE(QtPreferenceStore(home(QStringLiteral("other.conf"))).lastGameFolder(), QString());
}

QTEST_MAIN(StartFolderTest)
#include "test_start_folder.moc"
