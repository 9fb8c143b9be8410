// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Music packs, through the program as a user runs it and through the use
// cases the window calls: a pack saved on one install gives the same music on
// another, with the originals of that install kept; a hostile pack changes
// nothing; a pack stopped half way leaves every track whole.

#include "core/BackgroundJob.h"
#include "core/FileDigest.h"
#include "core/MusicPack.h"
#include "core/PictureSize.h"
#include "core/store/OriginalsStore.h"
#include "platform/QtFileService.h"
#include "platform/SafeFileCopier.h"
#include "platform/TagLibAudioInspector.h"
#include "platform/ZipArchive.h"
#include "session/GameSession.h"
#include "session/MusicPacks.h"
#include "session/Texts.h"
#include "support/GameFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <functional>

namespace {
// Fixed when the test is built and handed straight to QProcess::start in run(), so it has to name
// a program this machine can start.
const QString kProgram = QStringLiteral(TESSAROON_PROGRAM);

// What a finished run left behind. The code starts at -1, which no test here expects, so a run
// that could not start, timed out or crashed fails a check for 0 as well as a check for 1.
struct Run {
    int code = -1;
    QString out;
    QString err;
};

// The program's environment with its data in `data`, and no display.
QProcessEnvironment programEnvironment(const QString& data, const QString& temporary = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!temporary.isEmpty())
        for (const char* name : {"TMPDIR", "TMP", "TEMP"})
            env.insert(QString::fromLatin1(name), temporary);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
#ifdef Q_OS_WIN
    env.insert(QStringLiteral("TESSAROON_DATA_DIR"), data + QStringLiteral("/tessaroon"));
#endif
    return env;
}

// Runs the program with its data in `data`.
Run run(const QStringList& args, const QString& data, const QString& temporary = {}) {
    QProcess process;
    process.setProcessEnvironment(programEnvironment(data, temporary));
    process.start(kProgram, args);
    if (!process.waitForFinished(120000))
        return {};
    const auto text = [](const QByteArray& bytes) {
        return QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    };
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            text(process.readAllStandardOutput()), text(process.readAllStandardError())};
}

// The game's tracks, by name, as three distinct real MP3s and one more.
const std::vector<std::pair<QString, QByteArray>>& gameTracks() {
    // Built on the first call and shared afterwards, so what a fixture is filled with and what is
    // compared later are the same bytes. Both size and letter differ from track to track, which
    // gives each its own digest. The order matters: tests pick calm.mp3 as [1] and end.mp3 as [3].
    static const std::vector<std::pair<QString, QByteArray>> tracks = {
        {QStringLiteral("battle.mp3"), mp3Bytes(30000, 'b')},
        {QStringLiteral("calm.mp3"), mp3Bytes(31000, 'c')},
        {QStringLiteral("dawn.mp3"), mp3Bytes(32000, 'd')},
        {QStringLiteral("end.mp3"), mp3Bytes(33000, 'e')}};
    return tracks;
}

// A pack written by hand: `entries` by name, and a manifest (pass an empty
// one to leave it out).
void writePack(const QString& path, const QByteArray& manifest,
               const std::vector<std::pair<QString, QByteArray>>& entries) {
    // QVERIFY inside a helper returns from the helper alone, so the calling test runs on after a
    // failure here. A caller that must not go on with a half-made pack has to ask
    // QTest::currentTestFailed(), as hostilePackChangesNothing does.
    ZipWriter zip;
    QVERIFY(zip.create(path).ok());
    if (!manifest.isEmpty())
        QVERIFY(zip.addBytes(MusicPack::kManifestName, manifest).ok());
    // Names are passed on as given, "../../a.mp3" included, because the hostile rows need packs
    // whose entries carry such names.
    for (const auto& [name, bytes] : entries)
        QVERIFY(zip.addBytes(name, bytes).ok());
    // Comes last, after the manifest and the songs have been added, and is checked like the steps
    // before it.
    QVERIFY(zip.commit({}).ok());
}

QByteArray manifestOf(const QList<PackSong>& songs, int format = MusicPack::kVersion) {
    PackManifest manifest;
    manifest.title = QStringLiteral("test");
    manifest.songs = songs;
    QByteArray bytes = MusicPack::encode(manifest);
    if (format != MusicPack::kVersion)
        bytes.replace("\"format\": " + QByteArray::number(MusicPack::kVersion),
                      "\"format\": " + QByteArray::number(format));
    return bytes;
}

// Digest and size are taken from the bytes themselves, so the entry is true as returned. Tests
// that need a lie change one field afterwards, which leaves that field as the single reason for a
// refusal.
PackSong songFor(const QString& track, const QString& file, const QByteArray& bytes) {
    PackSong song;
    song.track = track;
    song.file = file;
    song.sha256 = Sha256OfBytes(bytes);
    song.size = bytes.size();
    return song;
}

// The real services a game session works through, over a store in `root`.
struct RealGame {
    explicit RealGame(const QString& storeRoot) : originals(storeRoot) {}
    QtFileService files;
    SafeFileCopier copier;
    TagLibAudioInspector inspector;
    OriginalsStore originals;
    GameSession open(const QString& folder) {
        GameSession game({files, copier, inspector, originals});
        // A folder that is no game leaves the session closed, which the
        // test's own checks then find.
        const Result opened = game.open(folder);
        Q_UNUSED(opened);
        return game;
    }
};
} // namespace

class MusicPacksTest : public QObject {
    Q_OBJECT

private slots:
    void packGivesTheSameMusicOnAnotherInstall();
    void nothingReplacedWritesNoPack();
    void gameOwnMusicStaysOutOfThePack();
    void hostilePackChangesNothing_data();
    void hostilePackChangesNothing();
    void damagedSongIsSkippedAndTheRestApplied();
    void packInfoSaysWhatAPackHoldsAndChecksIt();
    void aPicturesSizeIsReadFromItsHeaderAlone_data();
    void aPicturesSizeIsReadFromItsHeaderAlone();
    void aPackHasACoverWithinBounds();
    void stoppingAfterATrackLeavesEveryTrackWhole();
    void unusableTemporaryFolderWritesNothing();
    void manifestRoundTripsAndRefusesBadNames();
    void aPackKilledAtAnyMomentLosesNothing();
    void aPackKnowsTheGameTracksItWasMadeFor_data();
    void aPackKnowsTheGameTracksItWasMadeFor();
};

// A pack says who made it and, for each song, the game's own track it was
// made for, as the store kept it. On another install, a track of another
// version of the game (an update, or bytes another program wrote) is left,
// with why, unless told --even-if-different; one replaced before through
// the store is still the version the pack was made for.
void MusicPacksTest::aPackKnowsTheGameTracksItWasMadeFor_data() {
    QTest::addColumn<QByteArray>("battle"); // the second install's own battle.mp3
    QTest::addColumn<bool>("replacedBefore");
    QTest::addColumn<bool>("evenIfDifferent");
    QTest::addColumn<bool>("written");
    const QByteArray same = gameTracks()[0].second;
    const QByteArray otherSize = mp3Bytes(30500, 'b');
    const QByteArray sameSize = mp3Bytes(30000, 'x');
    QTest::newRow("the same version") << same << false << false << true;
    QTest::newRow("another version, another size") << otherSize << false << false << false;
    QTest::newRow("another version, the same size") << sameSize << false << false << false;
    QTest::newRow("another version, even so") << sameSize << false << true << true;
    QTest::newRow("the same version, replaced before") << same << true << false << true;
}

void MusicPacksTest::aPackKnowsTheGameTracksItWasMadeFor() {
    QFETCH(QByteArray, battle);
    QFETCH(bool, replacedBefore);
    QFETCH(bool, evenIfDifferent);
    QFETCH(bool, written);
    GameFixture fixture;
    fixture.makeGame(QStringLiteral("first"), gameTracks());
    const QString dataA = fixture.path(QStringLiteral("dataA"));
    // A song with tags: the pack credits it by them.
    const QByteArray songBytes = readFile(QStringLiteral(TESSAROON_FIXTURES "/tagged.mp3"));
    const QString song = fixture.song(QStringLiteral("song.mp3"), songBytes);
    const auto replace = [&](const QString& game, const QString& with, const QString& data) {
        const Run replacing =
            run({QStringLiteral("--game"), fixture.game(game), QStringLiteral("--replace"),
                 QStringLiteral("battle.mp3"), QStringLiteral("--with"), with},
                data);
        QVERIFY2(replacing.code == 0, qPrintable(replacing.err));
    };
    replace(QStringLiteral("first"), song, dataA);
    const QString pack = fixture.path(QStringLiteral("pack.zip"));
    const Run saving =
        run({QStringLiteral("--game"), fixture.game(QStringLiteral("first")),
             QStringLiteral("--save-pack"), pack, QStringLiteral("--author"),
             QStringLiteral("小林"), QStringLiteral("--pack-version"), QStringLiteral("1.2")},
            dataA);
    QVERIFY2(saving.code == 0, qPrintable(saving.err));
    ZipReader zip;
    QVERIFY(zip.open(pack).ok());
    QByteArray bytes;
    QVERIFY(zip.read(
                   *zip.find(MusicPack::kManifestName), MusicPack::kMaxManifestBytes,
                   [&bytes](QByteArrayView block) {
                       bytes.append(block);
                       return true;
                   },
                   [] { return Result(); })
                .ok());
    PackManifest manifest;
    QVERIFY(MusicPack::decode(bytes, manifest).ok());
    QCOMPARE(manifest.author, QStringLiteral("小林"));
    QCOMPARE(manifest.version, QStringLiteral("1.2"));
    QCOMPARE(manifest.songs.size(), 1);
    QCOMPARE(manifest.songs[0].originalSha256, Sha256OfBytes(gameTracks()[0].second));
    QCOMPARE(manifest.songs[0].originalSize, gameTracks()[0].second.size());
    QVERIFY(manifest.songs[0].originalLengthMs > 0);
    QCOMPARE(manifest.songs[0].title, QStringLiteral("晨曦"));
    QCOMPARE(manifest.songs[0].artist, QStringLiteral("Tessaroon 测试"));

    std::vector<std::pair<QString, QByteArray>> tracks = gameTracks();
    tracks[0].second = battle;
    fixture.makeGame(QStringLiteral("second"), tracks);
    const QString dataB = fixture.path(QStringLiteral("dataB"));
    if (replacedBefore)
        replace(QStringLiteral("second"),
                fixture.song(QStringLiteral("other.mp3"), mp3Bytes(41000, 'o')), dataB);
    QStringList args{QStringLiteral("--game"), fixture.game(QStringLiteral("second")),
                     QStringLiteral("--apply-pack"), pack};
    if (evenIfDifferent)
        args << QStringLiteral("--even-if-different");
    const Run applying = run(args, dataB);
    QCOMPARE(applying.code, written ? 0 : 1);
    QCOMPARE(readFile(fixture.track(QStringLiteral("battle.mp3"), QStringLiteral("second"))),
             written ? songBytes : battle);
    QCOMPARE(applying.err.contains(QStringLiteral("battle.mp3：") +
                                   Texts::reason(Result(Failure::MadeForAnother))),
             !written);
}

// Three tracks replaced on one install, saved, the songs gone; a fresh install
// with a fresh data folder gets the same bytes, its own originals are kept,
// and restoring all gives them back.
void MusicPacksTest::packGivesTheSameMusicOnAnotherInstall() {
    GameFixture fixture;
    fixture.makeGame(QStringLiteral("first"), gameTracks());
    const QString dataA = fixture.path(QStringLiteral("dataA"));
    const QStringList replaced = {QStringLiteral("battle.mp3"), QStringLiteral("calm.mp3"),
                                  QStringLiteral("dawn.mp3")};
    for (int i = 0; i < replaced.size(); ++i) {
        const QString song = fixture.song(QStringLiteral("song%1.mp3").arg(i),
                                          mp3Bytes(40000 + 1000 * i, char('p' + i)));
        const Run replacing =
            run({QStringLiteral("--game"), fixture.game(QStringLiteral("first")),
                 QStringLiteral("--replace"), replaced[i], QStringLiteral("--with"), song},
                dataA);
        QVERIFY2(replacing.code == 0, qPrintable(replacing.err));
    }
    const QString pack = fixture.path(QStringLiteral("my pack.zip"));
    const Run saving = run({QStringLiteral("--game"), fixture.game(QStringLiteral("first")),
                            QStringLiteral("--save-pack"), pack, QStringLiteral("--title"),
                            QStringLiteral("夜曲")},
                           dataA);
    QVERIFY2(saving.code == 0, qPrintable(saving.err));
    QCOMPARE(saving.out, Texts::packSaved(pack, PackSaved{3, {}}) + u'\n');
    QVERIFY(QDir(fixture.path(QStringLiteral("songs"))).removeRecursively());

    fixture.makeGame(QStringLiteral("second"), gameTracks());
    const QString dataB = fixture.path(QStringLiteral("dataB"));
    const Run applying = run({QStringLiteral("--game"), fixture.game(QStringLiteral("second")),
                              QStringLiteral("--apply-pack"), pack},
                             dataB);
    QVERIFY2(applying.code == 0, qPrintable(applying.err));
    QCOMPARE(applying.out, QStringLiteral("已替换 3 首音乐。\n"));
    QCOMPARE(applying.err,
             QStringLiteral("替换了：battle.mp3、calm.mp3、dawn.mp3\n") + Texts::kPackUndo + u'\n');
    for (const auto& [name, bytes] : gameTracks()) {
        const QByteArray first = readFile(fixture.track(name, QStringLiteral("first")));
        const QByteArray second = readFile(fixture.track(name, QStringLiteral("second")));
        QCOMPARE(second, first);
        QCOMPARE(second == bytes, !replaced.contains(name));
    }
    const Run listing = run({QStringLiteral("--game"), fixture.game(QStringLiteral("second")),
                             QStringLiteral("--list")},
                            dataB);
    QCOMPARE(listing.out.count(Texts::kReplacedMark), 3);

    const Run restoring = run({QStringLiteral("--game"), fixture.game(QStringLiteral("second")),
                               QStringLiteral("--restore-all")},
                              dataB);
    QVERIFY2(restoring.code == 0, qPrintable(restoring.err));
    for (const auto& [name, bytes] : gameTracks())
        QCOMPARE(readFile(fixture.track(name, QStringLiteral("second"))), bytes);
}

// A pack without songs is refused with exit code 1 and the reason, and no file may appear under
// the chosen name, not even an empty one.
void MusicPacksTest::nothingReplacedWritesNoPack() {
    GameFixture fixture;
    fixture.makeGame(QStringLiteral("game"), gameTracks());
    const QString pack = fixture.path(QStringLiteral("empty.zip"));
    const Run saving = run({QStringLiteral("--game"), fixture.game(QStringLiteral("game")),
                            QStringLiteral("--save-pack"), pack},
                           fixture.path(QStringLiteral("data")));
    QCOMPARE(saving.code, 1);
    QCOMPARE(saving.err, Texts::reason(Result(Failure::NothingToPack)) + u'\n');
    QVERIFY(!QFileInfo::exists(pack));
}

// A track replaced by another of the game's own tracks is the game's music:
// it never goes in a pack, whatever else does.
void MusicPacksTest::gameOwnMusicStaysOutOfThePack() {
    GameFixture fixture;
    fixture.makeGame(QStringLiteral("game"), gameTracks());
    const QString data = fixture.path(QStringLiteral("data"));
    // The bytes of end.mp3 under a different file name, so the song has to be recognised as the
    // game's by its content.
    const QString copyOfEnd = fixture.song(QStringLiteral("end copy.mp3"), gameTracks()[3].second);
    const QString song = fixture.song('s');
    // One track gets the game's own music and one a foreign song, to show that leaving out the
    // first does not stop the second from being packed.
    for (const auto& [track, with] : {std::pair{QStringLiteral("battle.mp3"), copyOfEnd},
                                      std::pair{QStringLiteral("calm.mp3"), song}}) {
        const Run replacing =
            run({QStringLiteral("--game"), fixture.game(QStringLiteral("game")),
                 QStringLiteral("--replace"), track, QStringLiteral("--with"), with},
                data);
        QVERIFY2(replacing.code == 0, qPrintable(replacing.err));
    }
    const QString pack = fixture.path(QStringLiteral("pack.zip"));
    const Run saving = run({QStringLiteral("--game"), fixture.game(QStringLiteral("game")),
                            QStringLiteral("--save-pack"), pack},
                           data);
    // Leaving a track out is not a failure as long as something was packed: the code is 0, and the
    // track with its reason goes to standard error.
    QCOMPARE(saving.code, 0);
    QVERIFY2(saving.err.contains(QStringLiteral("battle.mp3：") +
                                 Texts::reason(Result(Failure::GameOwnMusic))),
             qPrintable(saving.err));
    ZipReader zip;
    QVERIFY(zip.open(pack).ok());
    QVERIFY(zip.find(QStringLiteral("songs/calm.mp3")));
    QVERIFY(!zip.find(QStringLiteral("songs/battle.mp3")));
    // The two entries are the manifest and songs/calm.mp3; a third would mean something else had
    // slipped in.
    QCOMPARE(zip.entryCount(), 2);
}

void MusicPacksTest::hostilePackChangesNothing_data() {
    QTest::addColumn<std::function<void(const QString&)>>("make");
    QTest::addColumn<QString>("said");

    const QByteArray song = mp3Bytes(25000, 'h');
    const PackSong good =
        songFor(QStringLiteral("battle.mp3"), QStringLiteral("songs/a.mp3"), song);
    auto packOf = [song](QList<PackSong> songs,
                         QList<QString> entries = {QStringLiteral("songs/a.mp3")},
                         int format = MusicPack::kVersion) {
        return std::function<void(const QString&)>([=](const QString& path) {
            std::vector<std::pair<QString, QByteArray>> files;
            for (const QString& entry : entries)
                files.push_back({entry, song});
            writePack(path, manifestOf(songs, format), files);
        });
    };
    auto with = [good](const std::function<void(PackSong&)>& change) {
        PackSong changed = good;
        change(changed);
        return changed;
    };

    QTest::newRow("not a zip") << std::function<void(const QString&)>([](const QString& path) {
        writeFile(path, QByteArray(4096, 'z'));
    }) << QStringLiteral("无法读取音乐包");
    QTest::newRow("no manifest") << std::function<void(const QString&)>([song](
                                                                            const QString& path) {
        writePack(path, {}, {{QStringLiteral("songs/a.mp3"), song}});
    }) << QStringLiteral("no pack.json");
    QTest::newRow("manifest not JSON") << std::function<void(const QString&)>([song](const QString&
                                                                                         path) {
        writePack(path, "{\"format\": 1, \"songs\": [", {{QStringLiteral("songs/a.mp3"), song}});
    }) << QStringLiteral("pack.json is not JSON");
    QTest::newRow("manifest too large")
        << std::function<void(const QString&)>([](const QString& path) {
               writePack(path, QByteArray(MusicPack::kMaxManifestBytes + 1, ' ') + "{}", {});
           })
        << QStringLiteral("pack.json: more than");
    QTest::newRow("newer format") << packOf({good}, {QStringLiteral("songs/a.mp3")},
                                            MusicPack::kVersion + 1)
                                  << QStringLiteral("made by a newer Tessaroon");
    QTest::newRow("track climbs out")
        << packOf({with([](PackSong& s) { s.track = QStringLiteral("../soul.exe"); })})
        << QStringLiteral("is not a plain file name");
    QTest::newRow("track in a folder")
        << packOf({with([](PackSong& s) { s.track = QStringLiteral("sub\\battle.mp3"); })})
        << QStringLiteral("is not a plain file name");
    QTest::newRow("song climbs out")
        << packOf({with([](PackSong& s) { s.file = QStringLiteral("../../a.mp3"); })},
                  {QStringLiteral("../../a.mp3")})
        << QStringLiteral("is not a plain name inside the pack");
    QTest::newRow("song by absolute path")
        << packOf({with([](PackSong& s) { s.file = QStringLiteral("/etc/a.mp3"); })},
                  {QStringLiteral("/etc/a.mp3")})
        << QStringLiteral("is not a plain name inside the pack");
    QTest::newRow("song on a drive")
        << packOf({with([](PackSong& s) { s.file = QStringLiteral("C:/a.mp3"); })},
                  {QStringLiteral("C:/a.mp3")})
        << QStringLiteral("is not a plain name inside the pack");
    QTest::newRow("song it does not hold")
        << packOf({with([](PackSong& s) { s.file = QStringLiteral("songs/b.mp3"); })})
        << QStringLiteral("which the pack does not hold");
    QTest::newRow("track twice") << packOf({good, with([](PackSong& s) {
                                                s.track = QStringLiteral("BATTLE.mp3");
                                            })})
                                 << QStringLiteral("is named twice");
    QTest::newRow("song larger than allowed")
        << packOf({with([](PackSong& s) { s.size = MusicPack::kMaxSongBytes + 1; })})
        << QStringLiteral("has no size");
    QTest::newRow("no digest") << packOf(
                                      {with([](PackSong& s) { s.sha256 = QStringLiteral("00"); })})
                               << QStringLiteral("has no SHA-256");
    QList<PackSong> many;
    for (int i = 0; i <= MusicPack::kMaxSongs; ++i)
        many << with([i](PackSong& s) { s.track = QStringLiteral("t%1.mp3").arg(i); });
    QTest::newRow("too many songs")
        << std::function<void(const QString&)>([many, song](const QString& path) {
               // Written without indentation, so the manifest is within its own bound.
               const QByteArray compact =
                   QJsonDocument::fromJson(manifestOf(many)).toJson(QJsonDocument::Compact);
               writePack(path, compact, {{QStringLiteral("songs/a.mp3"), song}});
           })
        << QStringLiteral("more than 4096 songs");
    // An edit is only told, but it is input like the rest.
    for (const auto& [name, edit] :
         {std::pair{"an edit that is text", QByteArray("\"edit\": \"loop\"")},
          std::pair{"an edit past its bounds", QByteArray("\"edit\": {\"version\": 1, "
                                                          "\"fadeIn\": 600}")}}) {
        QTest::newRow(name) << std::function<void(const QString&)>([good, song, edit = edit](
                                                                       const QString& path) {
            QByteArray manifest = manifestOf({good});
            manifest.replace("\"fitFormat\"", edit + ", \"fitFormat\"");
            writePack(path, manifest, {{QStringLiteral("songs/a.mp3"), song}});
        }) << QStringLiteral("has an edit that is none");
    }
    // What a pack says of who made it and for what is input too.
    QTest::newRow("a title too long") << packOf({with([](PackSong& s) {
        s.title = QString(MusicPack::kMaxCreditLength + 1, u'x');
    })}) << QStringLiteral("its title is not a line");
    QTest::newRow("a control character in a credit")
        << packOf({with([](PackSong& s) { s.artist = QStringLiteral("a\u0007b"); })})
        << QStringLiteral("its artist is not a line");
    QTest::newRow("its game track without a digest") << packOf({with([](PackSong& s) {
        s.originalSha256 = QStringLiteral("00");
        s.originalSize = 5;
    })}) << QStringLiteral("names its game track without a SHA-256");
    QTest::newRow("its game track longer than a day") << packOf({with([](PackSong& s) {
        s.originalSha256 = Sha256OfBytes("own");
        s.originalSize = 5;
        s.originalLengthMs = MusicPack::kMaxTrackLengthMs + 1;
    })}) << QStringLiteral("with a length or loudness no track has");
    QTest::newRow("its game track louder than any") << packOf({with([](PackSong& s) {
        s.originalSha256 = Sha256OfBytes("own");
        s.originalSize = 5;
        s.originalLufs = 500;
    })}) << QStringLiteral("with a length or loudness no track has");
    QTest::newRow("an author on two lines")
        << std::function<void(const QString&)>([good, song](const QString& path) {
               QByteArray manifest = manifestOf({good});
               manifest.replace("\"songs\"", "\"author\": \"a\\nb\", \"songs\"");
               writePack(path, manifest, {{QStringLiteral("songs/a.mp3"), song}});
           })
        << QStringLiteral("the author, version or description");
    // Damaged songs: the checks pass, the bytes do not.
    QTest::newRow("other bytes than its digest")
        << packOf({with([](PackSong& s) { s.sha256 = QString(64, u'a'); })})
        << QStringLiteral("battle.mp3：") +
               Texts::reason({Failure::PackSongDamaged, QStringLiteral("SHA-256")});
    QTest::newRow("unpacks to more than it says")
        << std::function<void(const QString&)>([good](const QString& path) {
               // Eight MiB of zeros, a few KiB compressed, for a song of 25,000 bytes.
               writePack(path, manifestOf({good}),
                         {{QStringLiteral("songs/a.mp3"), QByteArray(8 << 20, '\0')}});
           })
        << QStringLiteral("battle.mp3：") +
               Texts::reason({Failure::PackSongDamaged, QStringLiteral("size")});
}

// Every hostile pack is refused, or its song skipped, with the reason; no
// track changes and the store keeps nothing.
void MusicPacksTest::hostilePackChangesNothing() {
    QFETCH(std::function<void(const QString&)>, make);
    QFETCH(QString, said);
    GameFixture fixture;
    fixture.makeGame(QStringLiteral("game"), gameTracks());
    const QString pack = fixture.path(QStringLiteral("hostile.zip"));
    // The checks inside writePack cannot end this test, so a pack that could not be written is
    // caught by the question that follows; otherwise a missing file might pass for a refused one.
    make(pack);
    if (QTest::currentTestFailed())
        return;
    const QString data = fixture.path(QStringLiteral("data"));
    const Run applying = run({QStringLiteral("--game"), fixture.game(QStringLiteral("game")),
                              QStringLiteral("--apply-pack"), pack},
                             data);
    // The same code for a pack refused as a whole and for one whose only song was skipped; the
    // message tells the two apart.
    QCOMPARE(applying.code, 1);
    QVERIFY2(applying.err.contains(said), qPrintable(applying.err));
    for (const auto& [name, bytes] : gameTracks())
        QCOMPARE(readFile(fixture.track(name, QStringLiteral("game"))), bytes);
    // Counting files catches what comparing the four tracks would miss, such as a temporary copy
    // left beside them or a file added under a new name.
    QCOMPARE(fixture.musicFolder(QStringLiteral("game")).size(), qsizetype(gameTracks().size()));
    QCOMPARE(filesUnder(data + QStringLiteral("/tessaroon/originals/objects")), QStringList{});
}

// One damaged song of three: the other two are written, the damaged one's
// track stays, and the exit code says not all were replaced.
void MusicPacksTest::damagedSongIsSkippedAndTheRestApplied() {
    GameFixture fixture;
    fixture.makeGame(QStringLiteral("game"), gameTracks());
    const QByteArray a = mp3Bytes(21000, 'x');
    const QByteArray b = mp3Bytes(22000, 'y');
    // The entry says the right size, 22000, but carries the digest of the other song, so the
    // damage shows in the digest and nowhere else.
    PackSong damaged = songFor(QStringLiteral("calm.mp3"), QStringLiteral("b.mp3"), b);
    damaged.sha256 = Sha256OfBytes(a);
    const QString pack = fixture.path(QStringLiteral("pack.zip"));
    // Three tracks name the same entry a.mp3: one song in the pack may serve several tracks. The
    // fourth song is for a track this game lacks, which must not hold up the others either.
    writePack(pack,
              manifestOf({songFor(QStringLiteral("battle.mp3"), QStringLiteral("a.mp3"), a),
                          damaged, songFor(QStringLiteral("dawn.mp3"), QStringLiteral("a.mp3"), a),
                          songFor(QStringLiteral("missing.mp3"), QStringLiteral("a.mp3"), a)}),
              {{QStringLiteral("a.mp3"), a}, {QStringLiteral("b.mp3"), b}});
    const Run applying = run({QStringLiteral("--game"), fixture.game(QStringLiteral("game")),
                              QStringLiteral("--apply-pack"), pack},
                             fixture.path(QStringLiteral("data")));
    QCOMPARE(applying.code, 1);
    QCOMPARE(applying.out, QStringLiteral("已替换 2 首音乐。\n"));
    // The manifest lists calm.mp3 before missing.mp3, yet the report is expected to begin with the
    // track the game lacks. Reordering how skipped tracks are gathered would break this text.
    QVERIFY2(applying.err.contains(QStringLiteral("跳过了 2 首：\nmissing.mp3：") +
                                   Texts::reason(Result(Failure::NotInGame)) +
                                   QStringLiteral("\ncalm.mp3：")),
             qPrintable(applying.err));
    QCOMPARE(readFile(fixture.track(QStringLiteral("battle.mp3"), QStringLiteral("game"))), a);
    QCOMPARE(readFile(fixture.track(QStringLiteral("dawn.mp3"), QStringLiteral("game"))), a);
    QCOMPARE(readFile(fixture.track(QStringLiteral("calm.mp3"), QStringLiteral("game"))),
             gameTracks()[1].second);
}

// --pack-info needs no game: it prints the manifest a line each and reads
// every song against its digest, naming a damaged one (exit code 1); a pack
// that breaks the rules is refused as applying refuses it. Nothing is written.
void MusicPacksTest::packInfoSaysWhatAPackHoldsAndChecksIt() {
    GameFixture fixture;
    const QByteArray a = mp3Bytes(21000, 'x');
    const QByteArray b = mp3Bytes(22000, 'y');
    PackSong credited = songFor(QStringLiteral("battle.mp3"), QStringLiteral("a.mp3"), a);
    credited.title = QStringLiteral("夜曲");
    credited.artist = QStringLiteral("某人");
    credited.licence = QStringLiteral("CC BY 4.0");
    PackManifest manifest;
    manifest.title = QStringLiteral("测试包");
    manifest.author = QStringLiteral("作者甲");
    manifest.version = QStringLiteral("1.2");
    manifest.songs = {credited, songFor(QStringLiteral("calm.mp3"), QStringLiteral("b.mp3"), b)};
    const QString whole = fixture.path(QStringLiteral("whole.zip"));
    writePack(whole, MusicPack::encode(manifest),
              {{QStringLiteral("a.mp3"), a}, {QStringLiteral("b.mp3"), b}});
    const QString data = fixture.path(QStringLiteral("data"));
    const Run shown = run({QStringLiteral("--pack-info"), whole}, data);
    QCOMPARE(shown.code, 0);
    const QStringList expected = Texts::packInfo(manifest) + Texts::packCheckLines(2, {});
    QCOMPARE(shown.out, expected.join(u'\n') + u'\n');
    QVERIFY(shown.out.contains(QStringLiteral("battle.mp3 ← a.mp3")));
    QVERIFY(shown.out.contains(QStringLiteral("夜曲 – 某人；许可 CC BY 4.0")));

    // The second song's entry holds other bytes of the same size.
    QByteArray other = b;
    other[other.size() - 1] = char(other.back() ^ 1);
    const QString damaged = fixture.path(QStringLiteral("damaged.zip"));
    writePack(damaged, MusicPack::encode(manifest),
              {{QStringLiteral("a.mp3"), a}, {QStringLiteral("b.mp3"), other}});
    const Run checked = run({QStringLiteral("--pack-info"), damaged}, data);
    QCOMPARE(checked.code, 1);
    QVERIFY2(checked.err.contains(QStringLiteral("calm.mp3：") +
                                  Texts::reason(Result(Failure::PackSongDamaged))),
             qPrintable(checked.err));
    QVERIFY(!checked.err.contains(QStringLiteral("battle.mp3")));

    const QString hostile = fixture.path(QStringLiteral("hostile.zip"));
    writePack(hostile,
              manifestOf({songFor(QStringLiteral("../x.mp3"), QStringLiteral("a.mp3"), a)}),
              {{QStringLiteral("a.mp3"), a}});
    const Run refused = run({QStringLiteral("--pack-info"), hostile}, data);
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.startsWith(QStringLiteral("这个音乐包不能用")), qPrintable(refused.err));
    QCOMPARE(filesUnder(data), QStringList());
}

namespace {
// A PNG's signature and IHDR chunk saying `width` by `height` (its CRC is
// not what a decoder would want: only the header is read).
QByteArray pngHeader(quint32 width, quint32 height) {
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    const auto big = [&bytes](quint32 value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(char((value >> shift) & 0xff));
    };
    big(13);
    bytes.append("IHDR");
    big(width);
    big(height);
    bytes.append("\x08\x06\x00\x00\x00", 5);
    big(0);
    return bytes;
}
} // namespace

// A cover is checked by its header, in the program without the window too:
// the size a PNG or JPEG says, found without decoding it; nothing for a
// header cut short or anything else.
void MusicPacksTest::aPicturesSizeIsReadFromItsHeaderAlone_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("format"); // empty: no picture
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("cover"); // within a cover's bounds
    const QByteArray jpeg = jpegBytes();
    QTest::newRow("a JPEG") << jpeg << QStringLiteral("JPEG") << 32 << 32 << true;
    QTest::newRow("a PNG") << pngHeader(640, 480) << QStringLiteral("PNG") << 640 << 480 << true;
    QTest::newRow("a PNG as large as a cover may be")
        << pngHeader(2048, 2048) << QStringLiteral("PNG") << 2048 << 2048 << true;
    QTest::newRow("a PNG bomb") << pngHeader(100000, 100000) << QStringLiteral("PNG") << 100000
                                << 100000 << false;
    QTest::newRow("a PNG cut short")
        << pngHeader(640, 480).left(20) << QString() << 0 << 0 << false;
    QTest::newRow("a JPEG cut before its frame") << jpeg.left(24) << QString() << 0 << 0 << false;
    QTest::newRow("no picture") << mp3Bytes() << QString() << 0 << 0 << false;
    QTest::newRow("nothing") << QByteArray() << QString() << 0 << 0 << false;
}

void MusicPacksTest::aPicturesSizeIsReadFromItsHeaderAlone() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, format);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, cover);
    const std::optional<PictureSize> size = ReadPictureSize(bytes);
    QCOMPARE(size.has_value(), !format.isEmpty());
    if (size) {
        QCOMPARE(size->format, format);
        QCOMPARE(size->width, width);
        QCOMPARE(size->height, height);
    }
    QCOMPARE(MusicPacks::checkCover(bytes, {}).ok(), cover);
}

// A cover given when saving goes in the pack and is named by --pack-info; a
// file that is no picture within bounds is refused before any pack is
// written; a pack whose cover says it is 100,000 pixels wide is said to be
// unusable there, and left out of the question in the window.
void MusicPacksTest::aPackHasACoverWithinBounds() {
    GameFixture fixture;
    fixture.makeGame(QStringLiteral("game"), gameTracks());
    const QString data = fixture.path(QStringLiteral("data"));
    const Run replaced = run({QStringLiteral("--game"), fixture.game(QStringLiteral("game")),
                              QStringLiteral("--replace"), QStringLiteral("battle.mp3"),
                              QStringLiteral("--with"), fixture.song('s')},
                             data);
    QCOMPARE(replaced.code, 0);
    const QString cover = fixture.path(QStringLiteral("cover.jpg"));
    QVERIFY(writeFile(cover, jpegBytes()));
    const QString pack = fixture.path(QStringLiteral("covered.zip"));
    const auto save = [&](const QString& file, const QString& picture) {
        return run({QStringLiteral("--game"), fixture.game(QStringLiteral("game")),
                    QStringLiteral("--save-pack"), file, QStringLiteral("--cover"), picture},
                   data);
    };
    QCOMPARE(save(pack, cover).code, 0);
    const Run info = run({QStringLiteral("--pack-info"), pack}, data);
    QCOMPARE(info.code, 0);
    QVERIFY2(info.out.contains(
                 Texts::coverLine(QStringLiteral("cover.jpg"), {QStringLiteral("JPEG"), 32, 32})),
             qPrintable(info.out));

    const QString notPicture = fixture.song(QStringLiteral("notes.txt"), "not a picture");
    const QString refusedPack = fixture.path(QStringLiteral("refused.zip"));
    const Run refused = save(refusedPack, notPicture);
    QCOMPARE(refused.code, 1);
    QVERIFY(!QFileInfo::exists(refusedPack));

    PackManifest manifest;
    manifest.title = QStringLiteral("bomb");
    manifest.songs = {
        songFor(QStringLiteral("battle.mp3"), QStringLiteral("a.mp3"), mp3Bytes(21000, 'x'))};
    const QByteArray bomb = pngHeader(100000, 100000);
    manifest.cover = QStringLiteral("cover.png");
    manifest.coverSize = bomb.size();
    const QString bombed = fixture.path(QStringLiteral("bomb.zip"));
    writePack(
        bombed, MusicPack::encode(manifest),
        {{QStringLiteral("a.mp3"), mp3Bytes(21000, 'x')}, {QStringLiteral("cover.png"), bomb}});
    const Run checked = run({QStringLiteral("--pack-info"), bombed}, data);
    QCOMPARE(checked.code, 1);
    QVERIFY2(checked.err.contains(QStringLiteral("cover.png：") +
                                  Texts::reason(Result(Failure::CoverUnusable))),
             qPrintable(checked.err));
    RealGame real(fixture.path(QStringLiteral("store")));
    const GameSession game = real.open(fixture.game(QStringLiteral("game")));
    PackPlan plan;
    QVERIFY(MusicPacks::open(game, bombed, plan).ok());
    QVERIFY(plan.coverRefused && plan.cover.isEmpty());
    QVERIFY(Texts::packQuestion(plan).contains(Texts::kCoverRefused));
    QVERIFY(MusicPacks::open(game, pack, plan).ok());
    QCOMPARE(plan.cover, jpegBytes());
}

// Stopped after the first track (the window's 取消), and stopped in the middle
// of a copy (the window closed): each track is the game's or a whole
// replacement, and restoring all puts every original back.
void MusicPacksTest::stoppingAfterATrackLeavesEveryTrackWhole() {
    GameFixture fixture;
    fixture.makeGame(QStringLiteral("game"), gameTracks());
    QList<PackSong> songs;
    std::vector<std::pair<QString, QByteArray>> entries;
    QMap<QString, QByteArray> songOf;
    for (const auto& [name, bytes] : gameTracks()) {
        const QByteArray song = mp3Bytes(2 * 1024 * 1024 + songs.size(), char('k' + songs.size()));
        songs << songFor(name, name, song);
        entries.push_back({name, song});
        songOf.insert(name, song);
    }
    const QString pack = fixture.path(QStringLiteral("pack.zip"));
    writePack(pack, manifestOf(songs), entries);

    RealGame real(fixture.path(QStringLiteral("data/originals")));
    GameSession game = real.open(fixture.game(QStringLiteral("game")));
    PackPlan plan;
    QVERIFY(MusicPacks::open(game, pack, plan).ok());
    QCOMPARE(plan.steps.size(), 4);

    // 取消 during the first track: it is finished, the rest left.
    PackApplied applied;
    int asked = 0;
    {
        JobProgress job;
        QVERIFY(MusicPacks::apply(
                    game, plan, job, nullptr, [&asked] { return ++asked > 1; }, applied)
                    .ok());
    }
    QCOMPARE(applied.replaced, QStringList{QStringLiteral("battle.mp3")});
    QVERIFY(applied.stopped);
    QCOMPARE(int(applied.skipped.size()), 3);
    for (const TrackResult& left : applied.skipped)
        QCOMPARE(left.result.failure, Failure::Cancelled);
    for (const auto& [name, bytes] : gameTracks())
        QCOMPARE(readFile(fixture.track(name, QStringLiteral("game"))),
                 name == QStringLiteral("battle.mp3") ? songOf[name] : bytes);

    // Closing the window stops the copy under way between two chunks.
    {
        int copies = 0;
        const Result outcome = RunJobWhileWaiting<Result>(
            [&](JobProgress& running) {
                return MusicPacks::apply(game, plan, running, nullptr, {}, applied);
            },
            [&copies](std::int64_t, std::int64_t) {
                return ++copies > 3 ? Progress::Stop : Progress::Continue;
            },
            [] { return Progress::Continue; });
        QVERIFY(outcome.ok() || outcome.cancelled());
    }
    for (const auto& [name, bytes] : gameTracks()) {
        const QByteArray now = readFile(fixture.track(name, QStringLiteral("game")));
        QVERIFY2(now == bytes || now == songOf[name], qPrintable(name));
    }
    QCOMPARE(fixture.musicFolder(QStringLiteral("game")).size(), qsizetype(gameTracks().size()));
    JobProgress job;
    GameSession::Restored how;
    QVERIFY(game.restoreAll(job, how).ok());
    for (const auto& [name, bytes] : gameTracks())
        QCOMPARE(readFile(fixture.track(name, QStringLiteral("game"))), bytes);
    QCOMPARE(filesUnder(fixture.path(QStringLiteral("data/originals/objects"))), QStringList{});
}

// The songs are unpacked into the temporary folder; where that is a file,
// the pack is refused as a whole with where and why, and nothing is written.
void MusicPacksTest::unusableTemporaryFolderWritesNothing() {
    GameFixture fixture;
    fixture.makeGame(QStringLiteral("game"), gameTracks());
    // Song and manifest agree, so the temporary folder is the single thing in this run that can
    // fail.
    const QByteArray a = mp3Bytes(21000, 'x');
    const QString pack = fixture.path(QStringLiteral("pack.zip"));
    writePack(pack, manifestOf({songFor(QStringLiteral("battle.mp3"), QStringLiteral("a.mp3"), a)}),
              {{QStringLiteral("a.mp3"), a}});
    // run() names this file as the temporary folder, and no folder can be made below a file
    // whatever rights the user has. Taking rights away instead would not stop a test run by an
    // administrator.
    const QString notAFolder = fixture.path(QStringLiteral("tmp"));
    QVERIFY(writeFile(notAFolder, "a file where the temporary folder should be"));
    const QString data = fixture.path(QStringLiteral("data"));
    const Run applying = run({QStringLiteral("--game"), fixture.game(QStringLiteral("game")),
                              QStringLiteral("--apply-pack"), pack},
                             data, notAFolder);
    QCOMPARE(applying.code, 1);
    QVERIFY2(applying.err.startsWith(QStringLiteral("无法在临时文件夹")), qPrintable(applying.err));
    // The message shows the path in the platform's own spelling, so the expected text is converted
    // the same way.
    QVERIFY2(applying.err.contains(QDir::toNativeSeparators(notAFolder)), qPrintable(applying.err));
    QCOMPARE(readFile(fixture.track(QStringLiteral("battle.mp3"), QStringLiteral("game"))),
             gameTracks()[0].second);
    QCOMPARE(filesUnder(data + QStringLiteral("/tessaroon/originals/objects")), QStringList{});
}

void MusicPacksTest::manifestRoundTripsAndRefusesBadNames() {
    PackManifest manifest;
    manifest.title = QStringLiteral("夜曲 pack");
    PackSong song = songFor(QStringLiteral("battle.mp3"), QStringLiteral("songs/battle.mp3"), "x");
    song.matchLoudness = true;
    manifest.songs << song;
    PackManifest back;
    QVERIFY(MusicPack::decode(MusicPack::encode(manifest), back).ok());
    QCOMPARE(back.title, manifest.title);
    QCOMPARE(back.songs.size(), 1);
    QCOMPARE(back.songs[0].sha256, song.sha256);
    QCOMPARE(back.songs[0].size, 1);
    QVERIFY(back.songs[0].matchLoudness);
    QVERIFY(!back.songs[0].fitFormat);
    QVERIFY(back.songs[0].edit.isNone());
    manifest.songs[0].edit.loop = std::pair{62.5, 168.125};
    manifest.songs[0].edit.fill = true;
    QVERIFY(MusicPack::decode(MusicPack::encode(manifest), back).ok());
    QCOMPARE(back.songs[0].edit, manifest.songs[0].edit);
    for (const char* bad : {"", "a//b", "./a", "a/..", "a\\b", "c:x", "a\nb", "/a"})
        QVERIFY2(!MusicPack::IsPlainEntryName(QString::fromUtf8(bad)), bad);
    for (const char* good : {"a.mp3", "songs/a b.mp3", "曲/夜.mp3", "a..b"})
        QVERIFY2(MusicPack::IsPlainEntryName(QString::fromUtf8(good)), good);
}

// A pack writes the game's record once, at its end, and each track's entry
// meanwhile as an intent; so does restoring all. Killed outright at moments
// all through either, they leave every track whole (its original or its
// song), the record readable, each track that holds its song marked replaced
// once the game is settled, and every original reachable: restoring all puts
// each one back, and then no entry is left.
void MusicPacksTest::aPackKilledAtAnyMomentLosesNothing() {
    constexpr int kTracks = 200;
    GameFixture fixture;
    std::vector<std::pair<QString, QByteArray>> tracks;
    QList<PackSong> songs;
    std::vector<std::pair<QString, QByteArray>> entries;
    QHash<QString, QByteArray> songOf;
    for (int i = 0; i < kTracks; ++i) {
        const QString name = QStringLiteral("t%1.mp3").arg(i, 3, 10, QLatin1Char('0'));
        // Above the tone's own size, so that each is bytes of its own.
        tracks.push_back({name, mp3Bytes(13000 + 8 * i, char('a' + i % 26))});
        const QByteArray song = mp3Bytes(16000 + 8 * i, char('A' + i % 26));
        const QString file = QStringLiteral("songs/") + name;
        songs << songFor(name, file, song);
        entries.push_back({file, song});
        songOf.insert(name, song);
    }
    fixture.makeGame(QStringLiteral("game"), tracks);
    const QString pack = fixture.path(QStringLiteral("pack.zip"));
    writePack(pack, manifestOf(songs), entries);
    const QString data = fixture.path(QStringLiteral("data"));
    const QString game = fixture.game(QStringLiteral("game"));
    const QDir intents(data + QStringLiteral("/tessaroon/originals/intents"));
    // The intents waiting: a file each, or a line each of a batch's journal.
    const auto intentsWaiting = [&] {
        qsizetype waiting = intents.entryList({QStringLiteral("*.json")}, QDir::Files).size();
        for (const QString& journal : intents.entryList({QStringLiteral("*.jsonl")}, QDir::Files))
            waiting += readFile(intents.filePath(journal)).count('\n');
        return waiting;
    };

    const auto checkWholeAndMarked = [&](const QString& when) {
        const Run listing = run({QStringLiteral("--game"), game, QStringLiteral("--list")}, data);
        QVERIFY2(listing.code == 0, qPrintable(when + u' ' + listing.err));
        // Each line by its track's name (the order is the system's collation).
        QHash<QString, QString> lineOf;
        for (const QString& line : listing.out.split(u'\n', Qt::SkipEmptyParts))
            lineOf.insert(line.section(u'\t', 0, 0), line);
        QCOMPARE(lineOf.size(), kTracks);
        for (const auto& [name, original] : tracks) {
            const QByteArray now = readFile(fixture.track(name, QStringLiteral("game")));
            QVERIFY2(now == original || now == songOf[name], qPrintable(when + u' ' + name));
            QVERIFY2(lineOf.contains(name), qPrintable(when + u' ' + name));
            QVERIFY2(lineOf[name].contains(Texts::kReplacedMark) == (now == songOf[name]),
                     qPrintable(when + u' ' + lineOf[name]));
        }
        // The settle took every intent in.
        QCOMPARE(intents.entryList(QDir::Files).size(), 0);
    };

    // Killed once as many tracks' entries wait in intents as given, from
    // early to near the end, and then a little later each time, so that the
    // kills fall on every step of a track: keeping its original, noting its
    // intent, writing it, noting it written.
    const auto killedAtMoments = [&](const QStringList& work, int first, int step) {
        for (int kill = 0; kill < 10; ++kill) {
            const int waiting = first + step * kill;
            QProcess process;
            process.setProcessEnvironment(programEnvironment(data));
            process.start(kProgram, QStringList{QStringLiteral("--game"), game} + work);
            QVERIFY(process.waitForStarted());
            QElapsedTimer waited;
            waited.start();
            // waitForFinished notices an end without an event loop.
            while (!process.waitForFinished(0) && waited.elapsed() < 120000 &&
                   intentsWaiting() < waiting)
                QThread::usleep(200);
            QThread::usleep(unsigned(kill * 700 % 3000));
            QVERIFY2(process.state() == QProcess::Running,
                     qPrintable(work.join(u' ') + QStringLiteral(" ended before it was killed")));
            process.kill();
            QVERIFY(process.waitForFinished(60000));
            // A kill between creating a lock file and writing its holder into
            // it leaves it empty, which no one can tell from a live one's: the
            // program refuses it and says to remove it, as a user then does.
            QDirIterator locks(data + QStringLiteral("/tessaroon/originals"),
                               {QStringLiteral("*lock")}, QDir::Files,
                               QDirIterator::Subdirectories);
            while (locks.hasNext())
                if (const QString lock = locks.next(); QFileInfo(lock).size() == 0)
                    QFile::remove(lock);
            checkWholeAndMarked(work.first() + QStringLiteral(" killed at %1:").arg(waiting));
        }
    };

    // Each run applies every song again.
    killedAtMoments({QStringLiteral("--apply-pack"), pack}, 5, 20);
    const Run applying =
        run({QStringLiteral("--game"), game, QStringLiteral("--apply-pack"), pack}, data);
    QVERIFY2(applying.code == 0, qPrintable(applying.err));
    checkWholeAndMarked(QStringLiteral("applied:"));
    for (const auto& [name, original] : tracks)
        QCOMPARE(readFile(fixture.track(name, QStringLiteral("game"))), songOf[name]);

    // Restoring all is one transaction too, whose intents say which entries
    // went. Each run restores what the ones before left.
    killedAtMoments({QStringLiteral("--restore-all")}, 3, 3);
    const Run restoring =
        run({QStringLiteral("--game"), game, QStringLiteral("--restore-all")}, data);
    QVERIFY2(restoring.code == 0, qPrintable(restoring.err));
    for (const auto& [name, original] : tracks)
        QVERIFY2(readFile(fixture.track(name, QStringLiteral("game"))) == original,
                 qPrintable(name));
    // Every entry gone with its restore, and nothing of it left waiting.
    const Run listing = run({QStringLiteral("--game"), game, QStringLiteral("--list")}, data);
    QCOMPARE(listing.out.count(Texts::kReplacedMark), 0);
    QCOMPARE(listing.out.count(Texts::kOverwrittenMark), 0);
    QCOMPARE(intents.entryList(QDir::Files).size(), 0);
}

// The guiless form makes a QCoreApplication, so these tests need no screen, just like the runs
// they start.
QTEST_GUILESS_MAIN(MusicPacksTest)
#include "test_music_packs.moc"
