// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Pools of songs per track, through the program as a launch option runs it
// and through the store: another song at every shuffle, never the one just
// written; the songs kept in the store whatever becomes of their files; the
// game's own tracks given back by a restore; a pool that goes on through an
// update; a record of a pool read as the input it is.

#include "core/FileDigest.h"
#include "core/MusicPack.h"
#include "core/store/GameRecord.h"
#include "core/store/TrackPool.h"
#include "platform/ZipArchive.h"
#include "session/Texts.h"
#include "session/TrackPools.h"
#include "support/GameFixture.h"
#include "support/SongMaker.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

namespace {
const QString kProgram = QStringLiteral(TESSAROON_PROGRAM);

struct Run {
    int code = -1;
    QString out;
    QString err;
};

QByteArray songBytes(char seed) {
    return mp3Bytes(24000 + seed, seed);
}
} // namespace

class TrackPoolsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void aPickIsNeverTheSongJustWritten_data();
    void aPickIsNeverTheSongJustWritten();
    void everyShuffleWritesAnotherSongOfThePool();
    void aPoolOfOneSongWritesThatSong();
    void poolSongsOutliveTheirFiles();
    void aPoolGoesOnThroughAGameUpdateAndARestore();
    void aShuffleNamesEachTrackItCouldNotChange();
    void aSongIsWarnedAboutWhenFarFromTheTracksLength();
    void aPoolIsRemovedSongBySong();
    void aRecordWithAPoolIsWrittenInItsOwnFormat();
    void aRecordsPoolIsCheckedBeforeItIsTrusted_data();
    void aRecordsPoolIsCheckedBeforeItIsTrusted();
    void twoSpellingsPoolsBecomeOne();
    void aPackCarriesThePoolsToAnotherInstall();
    void aPacksPoolIsCheckedBeforeItIsAdded_data();
    void aPacksPoolIsCheckedBeforeItIsAdded();

private:
    // Runs the program on this test's game, or on none.
    enum class On { Game, Nothing };
    Run run(const QStringList& args, On on = On::Game) const {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_fixture->path(QStringLiteral("data")));
#ifdef Q_OS_WIN
        env.insert(QStringLiteral("TESSAROON_DATA_DIR"),
                   m_fixture->path(QStringLiteral("data/tessaroon")));
#endif
        process.setProcessEnvironment(env);
        process.start(kProgram,
                      on == On::Game ? QStringList{QStringLiteral("--game"), m_game} + args : args);
        if (!process.waitForFinished(60000))
            return {};
        const auto text = [](const QByteArray& bytes) {
            return QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        };
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                text(process.readAllStandardOutput()), text(process.readAllStandardError())};
    }
    // Adds the songs of these seeds to the track's pool, as the user would.
    void addSongs(const QString& track, const QByteArray& seeds, const QStringList& more = {}) {
        QStringList args{QStringLiteral("--pool"), track, QStringLiteral("--add")};
        for (const char seed : seeds)
            args << m_fixture->path(QStringLiteral("songs/%1.mp3").arg(QChar(seed)));
        const Run added = run(args + more);
        QVERIFY2(added.code == 0, qPrintable(added.err));
    }
    QString storeRoot() const {
        return m_fixture->path(QStringLiteral("data/tessaroon/originals"));
    }
    QString digestOf(const QString& path) const {
        return Sha256OfBytes(readFile(path));
    }
    // The seed of the song the track holds, or 0 for none of them.
    char heldSeed(const QString& track, const QByteArray& seeds) const {
        const QByteArray held = readFile(m_fixture->track(track));
        for (const char seed : seeds)
            if (held == songBytes(seed))
                return seed;
        return 0;
    }
    QString recordPath() const {
        const QStringList records = filesUnder(storeRoot() + QStringLiteral("/games"));
        return records.value(0);
    }

    std::unique_ptr<GameFixture> m_fixture;
    QString m_game;
};

void TrackPoolsTest::init() {
    m_fixture = std::make_unique<GameFixture>();
    m_game = m_fixture->makeGame(QStringLiteral("orvendel"),
                                 {{QStringLiteral("battle.mp3"), mp3Bytes(40000, 'B')},
                                  {QStringLiteral("calm.mp3"), mp3Bytes(41000, 'C')},
                                  {QStringLiteral("dawn.mp3"), mp3Bytes(42000, 'D')}});
    for (const char seed : QByteArray("abcdefgh"))
        m_fixture->song(QString(QChar(seed)) + QStringLiteral(".mp3"), songBytes(seed));
}

// The rule itself, over many picks from a seeded random source: a pool of
// more than one song never picks the song written last, and in the long run
// picks every song.
void TrackPoolsTest::aPickIsNeverTheSongJustWritten_data() {
    QTest::addColumn<int>("songs");
    QTest::addColumn<quint32>("seed");
    for (const int songs : {1, 2, 3, 7})
        for (const quint32 seed : {1u, 99u})
            QTest::addRow("%d songs, seed %u", songs, seed) << songs << seed;
}

void TrackPoolsTest::aPickIsNeverTheSongJustWritten() {
    QFETCH(int, songs);
    QFETCH(quint32, seed);
    TrackPool pool;
    for (int i = 0; i < songs; ++i)
        QVERIFY(pool.add({Sha256OfBytes(QByteArray::number(i)), 10, QString::number(i)}));
    QRandomGenerator random(seed);
    QSet<QString> picked;
    for (int turn = 0; turn < 500; ++turn) {
        const std::optional<qsizetype> next =
            pool.nextPick([&random](quint32 n) { return random.bounded(n); });
        QVERIFY(next && *next >= 0 && *next < songs);
        const QString sha256 = pool.songs[*next].sha256;
        if (songs > 1)
            QVERIFY2(sha256 != pool.lastPicked(), qPrintable(QStringLiteral("turn %1").arg(turn)));
        pool.notePick(sha256, QDateTime::currentDateTimeUtc());
        picked.insert(sha256);
    }
    QCOMPARE(picked.size(), songs);
    QCOMPARE(pool.picks.size(), TrackPool::kMostPicks);
    // A random source that answers out of range reads nothing past the end.
    QVERIFY(pool.nextPick([](quint32 n) { return n + 5; }).has_value());
    QVERIFY(!TrackPool{}.nextPick([](quint32) { return 0u; }));
}

// Twenty game starts, as the launch option runs the program before the game:
// each writes another of the pool's songs over each track with a pool, the
// song's own bytes, never the one before; the track without a pool stays;
// the list shows the last picks, newest first.
void TrackPoolsTest::everyShuffleWritesAnotherSongOfThePool() {
    addSongs(QStringLiteral("battle.mp3"), "abc");
    addSongs(QStringLiteral("calm.mp3"), "de");
    const QByteArray dawn = readFile(m_fixture->track(QStringLiteral("dawn.mp3")));
    QByteArray battlePicks;
    QByteArray calmPicks;
    for (int start = 0; start < 20; ++start) {
        const Run shuffled = run({QStringLiteral("--shuffle")});
        QVERIFY2(shuffled.code == 0, qPrintable(shuffled.err));
        const char battle = heldSeed(QStringLiteral("battle.mp3"), "abc");
        const char calm = heldSeed(QStringLiteral("calm.mp3"), "de");
        QVERIFY(battle != 0 && calm != 0);
        if (!battlePicks.isEmpty()) {
            QVERIFY(battle != battlePicks.back());
            QVERIFY(calm != calmPicks.back());
        }
        battlePicks += battle;
        calmPicks += calm;
        QCOMPARE(shuffled.out, Texts::shuffledLine(QStringLiteral("battle.mp3"),
                                                   QChar(battle) + QStringLiteral(".mp3")) +
                                   u'\n' +
                                   Texts::shuffledLine(QStringLiteral("calm.mp3"),
                                                       QChar(calm) + QStringLiteral(".mp3")) +
                                   u'\n');
    }
    QCOMPARE(readFile(m_fixture->track(QStringLiteral("dawn.mp3"))), dawn);
    // Two songs take turns; three are each picked in twenty starts (a song
    // left out twenty times running has odds under one in 100,000).
    QCOMPARE(calmPicks.count('d'), 10);
    for (const char seed : QByteArray("abc"))
        QVERIFY2(battlePicks.contains(seed), battlePicks.constData());

    const Run listed =
        run({QStringLiteral("--pool"), QStringLiteral("battle.mp3"), QStringLiteral("--list")});
    QCOMPARE(listed.code, 0);
    QStringList lines = listed.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3 + 1 + 20);
    QVERIFY(lines[0].startsWith(QStringLiteral("1\ta.mp3\t")));
    QVERIFY(lines[2].startsWith(QStringLiteral("3\tc.mp3\t")));
    QCOMPARE(lines[3], Texts::kRecentPicks);
    for (int i = 0; i < 20; ++i)
        QVERIFY2(lines[4 + i].endsWith(u'\t' + QChar(battlePicks[19 - i]) + QStringLiteral(".mp3")),
                 qPrintable(lines[4 + i]));
    const Run pools = run({QStringLiteral("--pools")});
    QCOMPARE(pools.out, Texts::poolLine(QStringLiteral("battle.mp3"), 3,
                                        QChar(battlePicks.back()) + QStringLiteral(".mp3")) +
                            u'\n' +
                            Texts::poolLine(QStringLiteral("calm.mp3"), 2,
                                            QChar(calmPicks.back()) + QStringLiteral(".mp3")) +
                            u'\n');
}

void TrackPoolsTest::aPoolOfOneSongWritesThatSong() {
    addSongs(QStringLiteral("battle.mp3"), "a");
    for (int start = 0; start < 3; ++start) {
        const Run shuffled = run({QStringLiteral("--shuffle")});
        QCOMPARE(shuffled.code, 0);
        QCOMPARE(readFile(m_fixture->track(QStringLiteral("battle.mp3"))), songBytes('a'));
    }
}

// The songs are the store's once added: their files deleted, the store
// swept, the pool still shuffles.
void TrackPoolsTest::poolSongsOutliveTheirFiles() {
    addSongs(QStringLiteral("battle.mp3"), "ab");
    for (const char seed : QByteArray("ab"))
        QVERIFY(QFile::remove(m_fixture->path(QStringLiteral("songs/%1.mp3").arg(QChar(seed)))));
    // No sweep is known: the next settle sweeps every kept file nobody names.
    QFile::remove(storeRoot() + QStringLiteral("/swept"));
    QCOMPARE(run({QStringLiteral("--list")}).code, 0);
    QVERIFY(QFileInfo::exists(storeRoot() + QStringLiteral("/swept")));
    for (int start = 0; start < 4; ++start) {
        const Run shuffled = run({QStringLiteral("--shuffle")});
        QVERIFY2(shuffled.code == 0, qPrintable(shuffled.err));
        QVERIFY(heldSeed(QStringLiteral("battle.mp3"), "ab") != 0);
    }
}

// An update writes over a shuffled track: re-applying puts the current pick
// back; the next shuffle keeps the update's bytes first; restore-all gives
// the game's own music back, the newest version (the update's), and the
// pools stay for the next start.
void TrackPoolsTest::aPoolGoesOnThroughAGameUpdateAndARestore() {
    const QByteArray original = readFile(m_fixture->track(QStringLiteral("calm.mp3")));
    addSongs(QStringLiteral("battle.mp3"), "abc");
    addSongs(QStringLiteral("calm.mp3"), "de");
    QCOMPARE(run({QStringLiteral("--shuffle")}).code, 0);
    const QByteArray picked = readFile(m_fixture->track(QStringLiteral("battle.mp3")));
    const QByteArray update = mp3Bytes(43000, 'U');
    QVERIFY(writeFile(m_fixture->track(QStringLiteral("battle.mp3")), update));
    QCOMPARE(run({QStringLiteral("--reapply")}).code, 0);
    QCOMPARE(readFile(m_fixture->track(QStringLiteral("battle.mp3"))), picked);

    QVERIFY(writeFile(m_fixture->track(QStringLiteral("battle.mp3")), update));
    const Run shuffled = run({QStringLiteral("--shuffle")});
    QVERIFY2(shuffled.code == 0, qPrintable(shuffled.err));
    QVERIFY(readFile(m_fixture->track(QStringLiteral("battle.mp3"))) != picked);
    QCOMPARE(run({QStringLiteral("--restore-all")}).code, 0);
    QCOMPARE(readFile(m_fixture->track(QStringLiteral("battle.mp3"))), update);
    QCOMPARE(readFile(m_fixture->track(QStringLiteral("calm.mp3"))), original);
    const Run pools = run({QStringLiteral("--pools")});
    QCOMPARE(pools.out.count(u'\n'), 2);
    // Restored, the track is marked as the game's; the next start shuffles again.
    QCOMPARE(run({QStringLiteral("--list")}).out,
             QStringLiteral("battle.mp3\ncalm.mp3\ndawn.mp3\n"));
    QCOMPARE(run({QStringLiteral("--shuffle")}).code, 0);
    QVERIFY(heldSeed(QStringLiteral("calm.mp3"), "de") != 0);
}

// A pool song whose kept bytes are damaged leaves its track, named with why;
// the other tracks are shuffled all the same, and the exit code says so.
void TrackPoolsTest::aShuffleNamesEachTrackItCouldNotChange() {
    addSongs(QStringLiteral("battle.mp3"), "a");
    addSongs(QStringLiteral("calm.mp3"), "de");
    const QString kept = storeRoot() + QStringLiteral("/objects/") + Sha256OfBytes(songBytes('a'));
    QVERIFY(QFileInfo::exists(kept));
    QByteArray damaged = songBytes('a');
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
    QVERIFY(writeFile(kept, damaged));
    const QByteArray before = readFile(m_fixture->track(QStringLiteral("battle.mp3")));
    const Run shuffled = run({QStringLiteral("--shuffle")});
    QCOMPARE(shuffled.code, 1);
    QCOMPARE(readFile(m_fixture->track(QStringLiteral("battle.mp3"))), before);
    QVERIFY(heldSeed(QStringLiteral("calm.mp3"), "de") != 0);
    QVERIFY2(shuffled.err.contains(QStringLiteral("battle.mp3")) &&
                 shuffled.err.contains(QStringLiteral("保存的原始音乐已损坏或丢失")),
             qPrintable(shuffled.err));
    QVERIFY(!shuffled.err.contains(QStringLiteral("calm.mp3")));
}

// A song under half the track's length, or over four times it, is warned
// about when added (as the edit leaves it: a fill fits it), and added all
// the same.
void TrackPoolsTest::aSongIsWarnedAboutWhenFarFromTheTracksLength() {
    const auto tone = [](double seconds, const QString& path) {
        return SongMaker::make({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("sine=frequency=440:duration=%1").arg(seconds),
                                QStringLiteral("-ar"), QStringLiteral("44100"),
                                QStringLiteral("-b:a"), QStringLiteral("64k")},
                               path);
    };
    // A track of 30 s, a song of 5 s: a sixth of it.
    QCOMPARE(tone(30, m_fixture->track(QStringLiteral("dawn.mp3"))), QString());
    const QString shortSong = m_fixture->path(QStringLiteral("songs/short.mp3"));
    QCOMPARE(tone(5, shortSong), QString());
    const Run added = run(
        {QStringLiteral("--pool"), QStringLiteral("dawn.mp3"), QStringLiteral("--add"), shortSong});
    QCOMPARE(added.code, 0);
    QCOMPARE(added.out, Texts::poolAdded(QStringLiteral("dawn.mp3"), 1, 1) + u'\n');
    QVERIFY2(added.err.contains(QStringLiteral("short.mp3")) &&
                 added.err.contains(QStringLiteral("差得很多")),
             qPrintable(added.err));
    // The same song again, as a loop filled to the track's length: no
    // warning, the settings taken in place of the old.
    const Run filled = run({QStringLiteral("--pool"), QStringLiteral("dawn.mp3"),
                            QStringLiteral("--add"), shortSong, QStringLiteral("--fill-length")});
    QCOMPARE(filled.code, 0);
    QCOMPARE(filled.out, Texts::poolAdded(QStringLiteral("dawn.mp3"), 0, 1) + u'\n');
    QCOMPARE(filled.err, Texts::poolHeldAlready(1) + u'\n');
    QCOMPARE(TrackPools::farFromTrack(10, 21), true);
    QCOMPARE(TrackPools::farFromTrack(11, 21), false);
    QCOMPARE(TrackPools::farFromTrack(84, 21), false);
    QCOMPARE(TrackPools::farFromTrack(85, 21), true);
}

// Songs go by number, file or name; the last one takes the entry with it
// while the track holds its own music, and the kept bytes go with them.
void TrackPoolsTest::aPoolIsRemovedSongBySong() {
    const QByteArray battle = readFile(m_fixture->track(QStringLiteral("battle.mp3")));
    addSongs(QStringLiteral("battle.mp3"), "abc");
    const auto remove = [this](const QString& which) {
        return run({QStringLiteral("--pool"), QStringLiteral("battle.mp3"),
                    QStringLiteral("--remove"), which});
    };
    QCOMPARE(remove(QStringLiteral("4")).code, 1);
    QCOMPARE(remove(QStringLiteral("x.mp3")).code, 1);
    QCOMPARE(remove(QStringLiteral("2")).out,
             Texts::poolRemoved(QStringLiteral("battle.mp3"), QStringLiteral("b.mp3"), 2) + u'\n');
    QVERIFY(!QFileInfo::exists(storeRoot() + QStringLiteral("/objects/") +
                               Sha256OfBytes(songBytes('b'))));
    QCOMPARE(remove(m_fixture->path(QStringLiteral("songs/c.mp3"))).code, 0);
    QCOMPARE(remove(QStringLiteral("a.mp3")).code, 0);
    const Run gone = remove(QStringLiteral("1"));
    QCOMPARE(gone.code, 1);
    QCOMPARE(gone.err, Texts::reason(Result(Failure::NoPool)) + u'\n');
    QCOMPARE(readFile(m_fixture->track(QStringLiteral("battle.mp3"))), battle);
    QCOMPARE(filesUnder(storeRoot() + QStringLiteral("/objects")), QStringList());
    QCOMPARE(run({QStringLiteral("--pools")}).err, Texts::kNoPools + u'\n');
}

// A record holding a pool says a format that a program knowing no pools
// refuses (rather than write it back without them); one without a pool
// stays in the format before.
void TrackPoolsTest::aRecordWithAPoolIsWrittenInItsOwnFormat() {
    GameRecord record;
    record.gameFolder = QStringLiteral("/games/orvendel");
    KeptTrack kept;
    kept.trackName = QStringLiteral("battle.mp3");
    kept.originals << TrackContent{Sha256OfBytes("own"), 3, {}};
    record.tracks.insert(kept.trackName, kept);
    QCOMPARE(QJsonDocument::fromJson(RecordCodec::encode(record))
                 .object()[QStringLiteral("version")]
                 .toInt(),
             RecordCodec::kVersionWithoutPools);
    PoolSong song{Sha256OfBytes("song"), 4, QStringLiteral("歌.mp3")};
    song.edit.fadeIn = 2;
    song.matchLoudness = true;
    song.addedAt = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    kept.pool.add(song);
    kept.pool.notePick(song.sha256, QDateTime::fromSecsSinceEpoch(1800000100, Qt::UTC));
    record.tracks.insert(kept.trackName, kept);
    const QByteArray bytes = RecordCodec::encode(record);
    QCOMPARE(QJsonDocument::fromJson(bytes).object()[QStringLiteral("version")].toInt(),
             RecordCodec::kVersion);
    GameRecord decoded;
    QVERIFY(RecordCodec::decode(bytes, decoded).ok());
    QCOMPARE(decoded.tracks.value(kept.trackName).pool, kept.pool);
    QVERIFY(RecordCodec::sameEncoding(decoded, record));
    QVERIFY(decoded.keptDigests().contains(song.sha256));
    GameRecord other = decoded;
    other.tracks[kept.trackName].pool.songs[0].fitFormat = true;
    QVERIFY(!RecordCodec::sameEncoding(other, record));
}

void TrackPoolsTest::aRecordsPoolIsCheckedBeforeItIsTrusted_data() {
    QTest::addColumn<QString>("pool"); // the entry's "pool", as JSON
    QTest::addColumn<bool>("read");
    const QString a = Sha256OfBytes("a");
    const QString b = Sha256OfBytes("b");
    const auto song = [](const QString& sha256, const QString& more = {}) {
        return QStringLiteral(R"({"sha256":"%1","size":4,"name":"x.mp3"%2})").arg(sha256, more);
    };
    QTest::newRow("a pool")
        << QStringLiteral(R"({"songs":[%1],"picks":[{"sha256":"%2"}]})").arg(song(a), a) << true;
    QTest::newRow("not an object") << QStringLiteral("[1]") << false;
    QTest::newRow("a path for a digest")
        << QStringLiteral(R"({"songs":[%1]})").arg(song(QStringLiteral("../../etc/passwd")))
        << false;
    QTest::newRow("a song twice") << QStringLiteral(R"({"songs":[%1,%1]})").arg(song(a)) << false;
    QTest::newRow("no name") << QStringLiteral(R"({"songs":[{"sha256":"%1","size":4}]})").arg(a)
                             << false;
    QTest::newRow("a name too long")
        << QStringLiteral(R"({"songs":[{"sha256":"%1","size":4,"name":"%2"}]})")
               .arg(a, QString(2000, u'x'))
        << false;
    QTest::newRow("a size past any file")
        << QStringLiteral(R"({"songs":[{"sha256":"%1","size":1e30,"name":"x"}]})").arg(a) << false;
    QTest::newRow("an edit the command line refuses")
        << QStringLiteral(R"({"songs":[%1]})")
               .arg(song(a, QStringLiteral(R"(,"edit":{"version":1,"fadeIn":9999})")))
        << false;
    QTest::newRow("a pick of no digest")
        << QStringLiteral(R"({"songs":[%1],"picks":[{"sha256":"x"}]})").arg(song(a)) << false;
    QString many;
    for (int i = 0; i <= TrackPool::kMostSongs; ++i)
        many += (i ? QStringLiteral(",") : QString()) + song(Sha256OfBytes(QByteArray::number(i)));
    QTest::newRow("more songs than a pool holds")
        << QStringLiteral(R"({"songs":[%1]})").arg(many) << false;
    QString picks;
    for (int i = 0; i < 3 * TrackPool::kMostPicks; ++i)
        picks +=
            (i ? QStringLiteral(",") : QString()) + QStringLiteral(R"({"sha256":"%1"})").arg(b);
    QTest::newRow("more picks than are kept: the last")
        << QStringLiteral(R"({"songs":[%1],"picks":[%2]})").arg(song(a), picks) << true;
}

void TrackPoolsTest::aRecordsPoolIsCheckedBeforeItIsTrusted() {
    QFETCH(QString, pool);
    QFETCH(bool, read);
    const QByteArray bytes =
        QStringLiteral(R"({"version":3,"gameFolder":"/g","tracks":{"battle.mp3":
        {"originals":[{"sha256":"%1","size":3}],"pool":%2}}})")
            .arg(Sha256OfBytes("own"), pool)
            .toUtf8();
    GameRecord record;
    const Result decoded = RecordCodec::decode(bytes, record);
    QCOMPARE(decoded.ok(), read);
    if (!read) {
        QCOMPARE(decoded.failure, Failure::RecordDamaged);
        return;
    }
    const TrackPool& held = record.tracks.value(QStringLiteral("battle.mp3")).pool;
    QCOMPARE(held.songs.size(), 1);
    QVERIFY(held.picks.size() <= TrackPool::kMostPicks);
}

// One game reached under two spellings before they were told apart: its
// entries become one, and so do their pools, each song once, the picks in
// the order they were made.
void TrackPoolsTest::twoSpellingsPoolsBecomeOne() {
    const auto at = [](qint64 seconds) {
        return QDateTime::fromSecsSinceEpoch(1800000000 + seconds, Qt::UTC);
    };
    KeptTrack older;
    older.trackName = QStringLiteral("battle.mp3");
    older.originals << TrackContent{Sha256OfBytes("own"), 3, {}};
    older.replacedAt = at(0);
    KeptTrack newer = older;
    newer.replacedAt = at(100);
    older.pool.add({Sha256OfBytes("a"), 1, QStringLiteral("a.mp3")});
    older.pool.add({Sha256OfBytes("b"), 1, QStringLiteral("b.mp3")});
    older.pool.notePick(Sha256OfBytes("a"), at(10));
    newer.pool.add({Sha256OfBytes("b"), 1, QStringLiteral("b.mp3"), {}, true});
    newer.pool.add({Sha256OfBytes("c"), 1, QStringLiteral("c.mp3")});
    newer.pool.notePick(Sha256OfBytes("c"), at(5));
    newer.pool.notePick(Sha256OfBytes("b"), at(20));
    QSet<QString> letGo;
    const KeptTrack merged = MergedEntries(newer, older, letGo);
    QStringList names;
    for (const PoolSong& song : merged.pool.songs)
        names << song.name;
    QCOMPARE(names, (QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.mp3"),
                                 QStringLiteral("c.mp3")}));
    QVERIFY(merged.pool.song(Sha256OfBytes("b"))->matchLoudness);
    QCOMPARE(merged.pool.picks.size(), 3);
    QCOMPARE(merged.pool.lastPicked(), Sha256OfBytes("b"));
    QCOMPARE(merged.pool.picks.first().sha256, Sha256OfBytes("c"));
    QVERIFY(letGo.isEmpty());
}

// A pack saved where the pools are brings them to another install: the
// same songs with their settings, shuffled there like any pool; --pack-info
// checks their bytes too.
void TrackPoolsTest::aPackCarriesThePoolsToAnotherInstall() {
    addSongs(QStringLiteral("battle.mp3"), "ab", {QStringLiteral("--convert")});
    addSongs(QStringLiteral("calm.mp3"), "c");
    const QString pack = m_fixture->path(QStringLiteral("pools.zip"));
    const Run saved = run({QStringLiteral("--save-pack"), pack});
    QVERIFY2(saved.code == 0, qPrintable(saved.err));
    QVERIFY(saved.out.contains(QStringLiteral("随机曲库里的 3 首歌")));
    const Run info = run({QStringLiteral("--pack-info"), pack}, On::Nothing);
    QVERIFY2(info.out.contains(Texts::packCheckLines(3, {}).first()), qPrintable(info.out));

    const QByteArray before = readFile(m_fixture->track(QStringLiteral("battle.mp3")));
    const QString other = m_fixture->makeGame(QStringLiteral("other"),
                                              {{QStringLiteral("battle.mp3"), before},
                                               {QStringLiteral("calm.mp3"), mp3Bytes(41000, 'C')}});
    m_game = other;
    const Run applied = run({QStringLiteral("--apply-pack"), pack});
    QVERIFY2(applied.code == 0, qPrintable(applied.err));
    QVERIFY2(applied.err.contains(QStringLiteral("已为 2 首音乐加入随机曲库")),
             qPrintable(applied.err));
    const Run listed = run({QStringLiteral("--pool"), QStringLiteral("battle.mp3")});
    QStringList lines = listed.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(QStringLiteral("1\ta.mp3\t")) &&
                 lines[0].endsWith(QStringLiteral("转换成游戏的格式")),
             qPrintable(lines[0]));
    QCOMPARE(readFile(m_fixture->track(QStringLiteral("battle.mp3"), QStringLiteral("other"))),
             before);
    const Run shuffled = run({QStringLiteral("--shuffle")});
    QVERIFY2(shuffled.code == 0, qPrintable(shuffled.err));
    QCOMPARE(readFile(m_fixture->track(QStringLiteral("calm.mp3"), QStringLiteral("other"))),
             songBytes('c'));
}

// A pool in a pack is input like the rest: a song not the bytes its digest
// names leaves its track's pool unmade, with why; one that is no music is
// refused as adding it by hand is; too many songs for a pool refuse the pack.
void TrackPoolsTest::aPacksPoolIsCheckedBeforeItIsAdded_data() {
    QTest::addColumn<QByteArray>("bytes"); // the pool song's bytes in the pack
    QTest::addColumn<bool>("digestOfOther");
    QTest::addColumn<int>("songs");
    QTest::addColumn<QString>("said");
    QTest::newRow("other bytes than its digest")
        << songBytes('a') << true << 1 << Texts::reason(Result(Failure::PackSongDamaged));
    QTest::newRow("no music") << QByteArray("no music at all") << false << 1
                              << QStringLiteral("不是有效的MP3音乐");
    QTest::newRow("more songs than a pool holds")
        << songBytes('a') << false << int(TrackPool::kMostSongs + 1) << QStringLiteral("不能用");
}

void TrackPoolsTest::aPacksPoolIsCheckedBeforeItIsAdded() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, digestOfOther);
    QFETCH(int, songs);
    QFETCH(QString, said);
    PackManifest manifest;
    manifest.title = QStringLiteral("pools");
    std::vector<std::pair<QString, QByteArray>> entries;
    for (int i = 0; i < songs; ++i) {
        PackSong song;
        song.track = QStringLiteral("battle.mp3");
        song.file = QStringLiteral("pools/%1/a.mp3").arg(i);
        song.sha256 = Sha256OfBytes(digestOfOther ? songBytes('b') : bytes);
        song.size = bytes.size();
        manifest.pools << song;
        if (i < 2)
            entries.push_back({song.file, bytes});
    }
    const QString pack = m_fixture->path(QStringLiteral("hostile.zip"));
    ZipWriter zip;
    QVERIFY(zip.create(pack).ok());
    QVERIFY(zip.addBytes(MusicPack::kManifestName, MusicPack::encode(manifest)).ok());
    for (const auto& [name, content] : entries)
        QVERIFY(zip.addBytes(name, content).ok());
    QVERIFY(zip.commit({}).ok());
    const QByteArray before = readFile(m_fixture->track(QStringLiteral("battle.mp3")));
    const Run applied = run({QStringLiteral("--apply-pack"), pack});
    QCOMPARE(applied.code, 1);
    QVERIFY2(applied.err.contains(said), qPrintable(applied.err));
    QCOMPARE(readFile(m_fixture->track(QStringLiteral("battle.mp3"))), before);
    QCOMPARE(run({QStringLiteral("--pools")}).out, QString());
}

QTEST_GUILESS_MAIN(TrackPoolsTest)
#include "test_track_pools.moc"
