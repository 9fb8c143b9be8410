// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The originals store's rules, against the store alone: what a record holds
// and which kept files exist after each sequence of steps.

#include "core/BackgroundJob.h"
#include "core/FileDigest.h"
#include "core/TrackOperations.h"
#include "core/store/IntentJournal.h"
#include "core/store/KeptFileCollector.h"
#include "core/store/MovedGame.h"
#include "core/store/OriginalsStore.h"
#include "core/store/RecordFile.h"
#include "core/store/RecordIndex.h"
#include "platform/AudioFileInspector.h"
#include "platform/FileIdentity.h"
#include "platform/FileSpelling.h"
#include "platform/SafeFileCopier.h"
#include "support/GameFixture.h"
#include "support/MountedVolume.h"
#include "support/StoreQueries.h"

#include <QCborArray>
#include <QCborMap>
#include <QCryptographicHash>
#include <QDateTime>
#include <QLockFile>
#include <QProcess>
#include <QtTest>

#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>

namespace {

// The bytes a content name in a table stands for.
// Each of a size of its own, so that no content passes for another by its
// size and modification time.
QByteArray bytesOf(const QString& name) {
    const char letter = name.at(0).toLatin1();
    return "content " + name.toUtf8() + ' ' + patterned(3000 + letter, letter);
}
QString digestOf(const QString& name) {
    return Sha256OfBytes(bytesOf(name));
}
// The bytes of `name` with one byte changed: the same size, other bytes,
// as a tag editor writing in place leaves a file.
QByteArray editedBytesOf(const QString& name) {
    QByteArray bytes = bytesOf(name);
    bytes[20] = bytes[20] == 'E' ? 'F' : 'E';
    return bytes;
}
// The content name of a digest: "O", "A" and the like, "A*" for A edited,
// "-" for none, "?" for bytes of no name.
QString contentName(const QString& digest) {
    if (digest.isEmpty())
        return QStringLiteral("-");
    for (const char* name : {"O", "A", "B", "C", "N"}) {
        if (digestOf(QString::fromLatin1(name)) == digest)
            return QString::fromLatin1(name);
        if (Sha256OfBytes(editedBytesOf(QString::fromLatin1(name))) == digest)
            return QString::fromLatin1(name) + u'*';
    }
    return QStringLiteral("?");
}
// "original=O+N written=A pending=-", or "none".
QString entryText(const std::optional<KeptTrack>& kept) {
    if (!kept)
        return QStringLiteral("none");
    QStringList originals;
    for (const TrackContent& original : kept->originals)
        originals << contentName(original.sha256);
    return QStringLiteral("original=%1 written=%2 pending=%3")
        .arg(originals.join(u'+'), contentName(kept->lastWrittenSha256),
             contentName(kept->pendingSha256));
}

// The intent a replacement notes before its record, written as the store
// writes it (ROOT/intents/, keyed by the game folder as the system spells it
// and the track): `original` kept, `pending` about to be written.
Result writeIntent(const OriginalsStore& store, const QString& game, const QString& track,
                   const QString& original, const QString& pending) {
    KeptTrack entry;
    entry.trackName = track;
    entry.originals << TrackContent{digestOf(original), bytesOf(original).size(), {}};
    entry.pendingSha256 = digestOf(pending);
    GameRecord intent;
    intent.gameFolder = FinalFolderPath(game);
    intent.tracks.insert(track, entry);
    const QString key =
        QString::fromLatin1(QCryptographicHash::hash((intent.gameFolder + u'/' + track).toUtf8(),
                                                     QCryptographicHash::Sha256)
                                .toHex());
    return RecordFile::write(
        store.root() + QStringLiteral("/intents/") + key + QStringLiteral(".json"), intent);
}

// An intent that says `entry` was removed, as a batch of restores writes it.
Result writeRemovalIntent(IntentJournal& journal, const QString& game, const KeptTrack& entry) {
    GameRecord intent;
    intent.gameFolder = FinalFolderPath(game);
    intent.removed.insert(entry.trackName, entry);
    return journal.append(intent);
}

// The contents in these tests are no MP3s; this lets every file through as one.
struct AnyAudio final : AudioFileInspector {
    AudioFileFacts inspect(const QString&) override { return {true, 1000, 128, {}, {}}; }
};

OriginalsStore::IncomingDigest incomingOf(const QString& name) {
    return [name](QString& sha256) {
        sha256 = digestOf(name);
        return Result{};
    };
}

// Two games; each track of both starts out holding the content "O".
class StoreScene {
public:
    StoreScene() {
        for (const char* game : {"g1", "g2"})
            fixture.makeGame(QString::fromLatin1(game),
                             {{QStringLiteral("battle.mp3"), bytesOf(QStringLiteral("O"))},
                              {QStringLiteral("calm.mp3"), bytesOf(QStringLiteral("O"))}});
    }
    GameFixture fixture;
    OriginalsStore store{fixture.path(QStringLiteral("data/originals"))};
    SafeFileCopier copier;

    // g1 to g10 side by side, as in a library's folder, each one's battle
    // replaced with A; false when one could not be.
    bool replaceInTenGames() {
        for (int i = 3; i <= 10; ++i)
            fixture.makeGame(QStringLiteral("g%1").arg(i),
                             {{QStringLiteral("battle.mp3"), bytesOf(QStringLiteral("O"))}});
        for (int i = 1; i <= 10; ++i)
            if (!run(QStringLiteral("g%1/battle replace A").arg(i)).ok())
                return false;
        return true;
    }

    // "g1/battle" names a game and one of its tracks ("outside/g1/battle",
    // a game in another folder).
    QString gameOf(const QString& where) const { return fixture.game(where.section(u'/', 0, -2)); }
    QString nameOf(const QString& where) const { return where.section(u'/', -1) + ".mp3"; }
    QString trackOf(const QString& where) const {
        return fixture.track(nameOf(where), where.section(u'/', 0, -2));
    }

    // One step: "WHERE VERB CONTENT".
    //   replace X  a whole replacement with X: keep, copy over the track (a new
    //              file renamed over its name, as the program does), record it
    //   crash X    the process dies after writing X, before recording it
    //   fail X     the copy of X fails and leaves the track as it was
    //   game X     the game (an update) writes X into the track's file
    //   precrash X the process dies after recording X, before copying it
    //   settle     the game folder is accepted: its record is settled
    //   orphan X   X is kept, but the process dies before a record names it
    //   swept H    the store last looked for kept files nobody names H hours ago
    //   forget     the entry is dropped
    //   damage     the game's record is overwritten with garbage
    //   intent X   the process stops after keeping the original (O) and noting
    //              its intent to write X, before any record
    Result run(const QString& step) {
        const QStringList words = step.split(u' ');
        const QString where = words.value(0);
        const QString verb = words.value(1);
        const QString content = words.value(2);
        const QString game = gameOf(where);
        const QString name = nameOf(where);
        if (verb == QStringLiteral("game")) {
            writeFile(trackOf(where), bytesOf(content));
            return {};
        }
        if (verb == QStringLiteral("forget"))
            return store.forget(game, name);
        if (verb == QStringLiteral("settle")) {
            QList<OriginalsStore::KeptTrackNow> tracks;
            bool adopted = false;
            return store.settle(game, fixture.music(where.section(u'/', 0, 0)), tracks, adopted);
        }
        if (verb == QStringLiteral("swept")) {
            QFile mark(store.root() + QStringLiteral("/swept"));
            if (!mark.open(QIODevice::WriteOnly) ||
                !mark.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * content.toInt()),
                                  QFileDevice::FileModificationTime))
                return {Failure::StoreUnwritable, {}, mark.fileName()};
            return {};
        }
        if (verb == QStringLiteral("orphan")) {
            const QString kept = store.keptFilePath(digestOf(content));
            writeFile(kept, bytesOf(content));
            QFile file(kept);
            file.open(QIODevice::ReadWrite);
            file.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                             QFileDevice::FileModificationTime);
            return {};
        }
        if (verb == QStringLiteral("intent")) {
            // What a replacement leaves when it stops between noting its
            // intent and writing the record: the original kept, the intent.
            writeFile(store.keptFilePath(digestOf(QStringLiteral("O"))),
                      bytesOf(QStringLiteral("O")));
            return writeIntent(store, game, name, QStringLiteral("O"), content);
        }
        if (verb == QStringLiteral("damage")) {
            QStringList records = filesUnder(store.root() + QStringLiteral("/games"));
            for (const QString& record : records)
                writeFile(record, "{\"tracks\": [garbage");
            return {};
        }
        std::optional<KeptTrack> before;
        const Result prepared =
            store.prepareReplacement(game, name, trackOf(where), incomingOf(content), {}, before);
        if (!prepared.ok() || verb == QStringLiteral("precrash"))
            return prepared;
        if (verb == QStringLiteral("fail")) {
            if (prepared.ok())
                return store.finishReplacement(game, name, trackOf(where), false, before);
            return prepared;
        }
        const QString source = fixture.song(content + QStringLiteral(".mp3"), bytesOf(content));
        if (!copier
                 .copyReplacing(source, trackOf(where),
                                [](auto, auto) { return Progress::Continue; })
                 .ok())
            return {Failure::WriteFailed};
        if (verb == QStringLiteral("crash"))
            return {};
        return store.finishReplacement(game, name, trackOf(where), true, before);
    }

    // "original=O written=A pending=-", "none" without an entry, or
    // "unreadable" when the record cannot be read.
    QString entry(const QString& where) const {
        std::optional<KeptTrack> kept;
        if (!store.keptTrack(gameOf(where), nameOf(where), kept).ok())
            return QStringLiteral("unreadable");
        return entryText(kept);
    }

    // The content names of every kept file, sorted.
    QStringList keptContents() const {
        QStringList names;
        for (const QString& file : filesUnder(store.root() + QStringLiteral("/objects")))
            names << contentName(QFileInfo(file).fileName());
        names.sort();
        return names;
    }
};

// The game Games/Orvendel below `root`, whose town.mp3 holds "O", reached
// under whatever spelling a step names; its store lies elsewhere, on this
// system's own temporary folder, as a data folder does.
class SpelledGame {
public:
    explicit SpelledGame(const QString& root) : m_root(root) {
        writeFile(folder(QStringLiteral("Games/Orvendel")) + QStringLiteral("soul.exe"), "MZ");
        writeFile(track(QStringLiteral("Games/Orvendel"), QStringLiteral("town.mp3")),
                  bytesOf(QStringLiteral("O")));
    }
    // The game's folder under `spelling` (a path below the root), ending in
    // the separator.
    QString folder(const QString& spelling) const { return m_root + u'/' + spelling + u'/'; }
    QString music(const QString& spelling) const {
        return folder(spelling) + QStringLiteral("music/");
    }
    QString track(const QString& spelling, const QString& name) const {
        return music(spelling) + name;
    }

    Result replace(const QString& spelling, const QString& name, const QString& content) {
        const QString song = m_songs.filePath(content + QStringLiteral(".mp3"));
        writeFile(song, bytesOf(content));
        JobProgress job;
        return operations.replace({folder(spelling), music(spelling), name}, song, job);
    }
    Result restore(const QString& spelling, const QString& name, bool overwrite = false) {
        JobProgress job;
        TrackOperations::Restored how = TrackOperations::Restored::NothingKept;
        return operations.restore({folder(spelling), music(spelling), name}, job, how, overwrite);
    }
    Result settle(const QString& spelling, QList<OriginalsStore::KeptTrackNow>& tracks) {
        bool adopted = false;
        return store.settle(folder(spelling), music(spelling), tracks, adopted);
    }
    QString entry(const QString& spelling, const QString& name) const {
        return entryText(KeptTrackOf(store, folder(spelling), name));
    }
    // The content name of what the track holds.
    // Read under the spelling the last write used: exfat-fuse gives each
    // spelling an inode of its own, whose size the kernel keeps for a second.
    QString holds(const QString& spelling, const QString& name) const {
        return contentName(Sha256OfBytes(readFile(track(spelling, name))));
    }
    QStringList records() const { return filesUnder(store.root() + QStringLiteral("/games")); }

    QTemporaryDir data;
    OriginalsStore store{data.filePath(QStringLiteral("originals"))};
    SafeFileCopier copier;
    AnyAudio anyAudio;
    TrackOperations operations{copier, anyAudio, store};

private:
    QString m_root;
    QTemporaryDir m_songs;
};

// A record of `folder`'s game with one track replaced, for the index to find.
GameRecord recordOfOneTrack(const QString& folder) {
    GameRecord record;
    record.gameFolder = folder;
    KeptTrack kept;
    kept.trackName = QStringLiteral("battle.mp3");
    kept.originals = {TrackContent{digestOf(QStringLiteral("O")), 3000, {}}};
    record.tracks.insert(kept.trackName, kept);
    return record;
}

// The volumes that ignore letter case: on Linux, cards and Windows disks
// mounted for the test; on Windows, the system's own folders.
void addCaseIgnoringVolumes() {
    QTest::addColumn<QString>("volume");
#ifdef Q_OS_WIN
    QTest::newRow("this system's folders") << QStringLiteral("here");
#else
    QTest::newRow("exFAT") << MountedVolume::nameOf(MountedVolume::Kind::ExFat);
    QTest::newRow("NTFS ignoring case")
        << MountedVolume::nameOf(MountedVolume::Kind::NtfsIgnoringCase);
#endif
}

} // namespace

class OriginalsStoreTest : public QObject {
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
    void damagedRecordIsNeverOverwritten();
    void keptFileHoldsTheOriginalAfterTheTrackIsReplaced();
    void twoProcessesReplacingAtOnceLoseNothing();
    void settlingDoesNotWaitForALongHolder();
    void afterAReplacement_data();
    void afterAReplacement();
    void touchedTrackIsReadOnce();
    void songIsBroughtInAsRead_data();
    void songIsBroughtInAsRead();
    void discardedFilesGoAtOnceAndAreFreedLater();
    void oneGameUnderEverySpelling_data();
    void oneGameUnderEverySpelling();
    void recordsOfAnotherSpellingAreMerged_data();
    void recordsOfAnotherSpellingAreMerged();
    void gamesDifferingInCaseOnlyStayTwo();
    void anEditKeepingSizeAndTimeIsNeverWrittenOver();
    void aTrackRenamedInLetterCaseKeepsItsEntry_data();
    void aTrackRenamedInLetterCaseKeepsItsEntry();
    void aVolumeKeepingNoOwnersTakesReplacements();
    void aReplacementTheRecordCannotTellIsNoSuccess();
    void aLostRecordIsFoundAgainByItsIntent();
    void aRemovalIntentRemovesOnlyTheEntryItSaw();
    void recordsCompareAsTheyAreWritten_data();
    void recordsCompareAsTheyAreWritten();
    void aJournalIsReadUpToItsLastWholeLine_data();
    void aJournalIsReadUpToItsLastWholeLine();
    void aBatchWaitsOnlyForWorkBegunBeforeIt();
    void aJournalStoppedInItsFirstLineGoes();
    void theRecordIndexIsCheckedAgainstTheRecords_data();
    void theRecordIndexIsCheckedAgainstTheRecords();
    void anIndexNamingTheWrongGameMergesNothing();
    void aStampedIndexSparesReadingTheRecordsFolder();
    void theIndexIsStampedOnlyWhereTheVolumeKeepsTime_data();
    void theIndexIsStampedOnlyWhereTheVolumeKeepsTime();
    void additionsAreReadUpToTheFirstBrokenOne_data();
    void additionsAreReadUpToTheFirstBrokenOne();
    void aSweepWaitsLongerInALargerStore_data();
    void aSweepWaitsLongerInALargerStore();
    void aLargeStoreLetsGoOnceThereIsEnough_data();
    void aLargeStoreLetsGoOnceThereIsEnough();
    void aMovedGameIsFoundAmongManyBesideIt_data();
    void aMovedGameIsFoundAmongManyBesideIt();
    void aSearchForAMovedGameLooksAgainOnlyWhereSomethingChanged_data();
    void aSearchForAMovedGameLooksAgainOnlyWhereSomethingChanged();
    void aSpellingKeyIsOneForFoldersAlikeButForCase_data();
    void aSpellingKeyIsOneForFoldersAlikeButForCase();
    void aGlanceAtTheIndexCountsItsSpellings();
};

// The index of which game each record is of is input too: whatever state it
// is found in, what it gives is what the records say, and what it is left
// as gives that again.
void OriginalsStoreTest::theRecordIndexIsCheckedAgainstTheRecords_data() {
    QTest::addColumn<QString>("change");
    for (const char* change :
         {"as saved", "missing", "damaged", "of a newer format", "of the first format",
          "a link in its place", "a record it does not know", "a record gone",
          "an unreadable record", "a record added", "an addition cut short",
          "a link in the additions' place", "a record renamed", "a damaged stamp",
          "a link in the stamp's place"})
        QTest::newRow(change) << QString::fromLatin1(change);
}

void OriginalsStoreTest::theRecordIndexIsCheckedAgainstTheRecords() {
    QFETCH(QString, change);
    QTemporaryDir root;
    const QString games = root.filePath(QStringLiteral("games"));
    const QString indexPath = root.filePath(QStringLiteral("index"));
    QMap<QString, QString> truth; // record file -> game folder
    const auto addRecord = [&](const QString& name, const QString& folder) {
        QVERIFY(RecordFile::write(games + u'/' + name, recordOfOneTrack(folder)).ok());
        truth.insert(name, folder);
    };
    addRecord(QStringLiteral("aaaa.json"), QStringLiteral("/games/orvendel/"));
    addRecord(QStringLiteral("bbbb.json"), QStringLiteral("/games/Iron Lanterns/"));
    // An index that says the first record is of another game.
    const auto wrongIndex = [](int version) {
        QCborMap wrong;
        wrong.insert(QStringLiteral("version"), version);
        wrong.insert(QStringLiteral("folders"),
                     QCborArray{QStringLiteral("aaaa.json"), QStringLiteral("/elsewhere/"),
                                QStringLiteral("bbbb.json"), QStringLiteral("/elsewhere/")});
        return wrong.toCborValue().toCbor();
    };
    const RecordIndex index(games, indexPath);
    QCOMPARE(index.folders(), truth);
    QVERIFY(QFileInfo(indexPath).isFile());

    if (change == u"missing") {
        QVERIFY(QFile::remove(indexPath));
    } else if (change == u"damaged") {
        QVERIFY(writeFile(indexPath, "\xa2\x67version\x01garbage"));
    } else if (change == u"of a newer format") {
        QVERIFY(writeFile(indexPath, wrongIndex(3)));
    } else if (change == u"of the first format") {
        // Without the spelling keys a glance reads: made again.
        QVERIFY(writeFile(indexPath, wrongIndex(1)));
    } else if (change == u"a link in its place") {
        // To an index that would be wrong if it were followed.
        const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
        QVERIFY(writeFile(elsewhere, wrongIndex(1)));
        QVERIFY(QFile::remove(indexPath));
        MAKE_SYMBOLIC_LINK(elsewhere, indexPath);
    } else if (change == u"a record it does not know") {
        addRecord(QStringLiteral("cccc.json"), QStringLiteral("/games/third/"));
    } else if (change == u"a record gone") {
        QVERIFY(QFile::remove(games + QStringLiteral("/bbbb.json")));
        truth.remove(QStringLiteral("bbbb.json"));
    } else if (change == u"an unreadable record") {
        QVERIFY(writeFile(games + QStringLiteral("/dddd.json"), "not a record"));
    } else if (change == u"a record added" || change == u"an addition cut short") {
        addRecord(QStringLiteral("cccc.json"), QStringLiteral("/games/third/"));
        index.add(QStringLiteral("cccc.json"), QStringLiteral("/games/third/"));
        // Appended beside the index, which stays as it was.
        const QString additions = indexPath + QStringLiteral("-added");
        QVERIFY(QFileInfo(additions).isFile());
        if (change == u"an addition cut short") {
            QFile file(additions);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.resize(file.size() - 3));
        }
    } else if (change == u"a link in the additions' place") {
        const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
        QVERIFY(writeFile(elsewhere, "someone else's"));
        MAKE_SYMBOLIC_LINK(elsewhere, indexPath + QStringLiteral("-added"));
        addRecord(QStringLiteral("cccc.json"), QStringLiteral("/games/third/"));
        index.add(QStringLiteral("cccc.json"), QStringLiteral("/games/third/"));
        QCOMPARE(readFile(elsewhere), QByteArray("someone else's"));
    } else if (change == u"a record renamed") {
        QVERIFY(QFile::rename(games + QStringLiteral("/bbbb.json"),
                              games + QStringLiteral("/eeee.json")));
        truth.insert(QStringLiteral("eeee.json"), truth.take(QStringLiteral("bbbb.json")));
    } else if (change == u"a damaged stamp") {
        if (!index.isCurrent())
            QSKIP("here a folder's time cannot be set to the nanosecond");
        // Right in form, but of a folder as it never was.
        QByteArray stamp = readFile(indexPath + QStringLiteral("-stamp"));
        stamp.replace(' ', "1 ");
        QVERIFY(writeFile(indexPath + QStringLiteral("-stamp"), stamp));
        addRecord(QStringLiteral("cccc.json"), QStringLiteral("/games/third/"));
    } else if (change == u"a link in the stamp's place") {
        if (!index.isCurrent())
            QSKIP("here a folder's time cannot be set to the nanosecond");
        const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
        QVERIFY(writeFile(elsewhere, readFile(indexPath + QStringLiteral("-stamp"))));
        QVERIFY(QFile::remove(indexPath + QStringLiteral("-stamp")));
        MAKE_SYMBOLIC_LINK(elsewhere, indexPath + QStringLiteral("-stamp"));
        const QByteArray before = readFile(elsewhere);
        addRecord(QStringLiteral("cccc.json"), QStringLiteral("/games/third/"));
        QCOMPARE(index.folders(), truth);
        QCOMPARE(readFile(elsewhere), before);
    }
    QCOMPARE(index.folders(), truth);
    // What it was left as gives the same, read by another program.
    QCOMPARE(RecordIndex(games, indexPath).folders(), truth);
}

// The records' folder is read only when it may have changed since the index
// last named every record there: a stamp of the folder beside the index says
// when that was. A change made without the index told shows, even in the
// clock tick after the stamp; one the index is told of leaves it current.
void OriginalsStoreTest::aStampedIndexSparesReadingTheRecordsFolder() {
    QTemporaryDir root;
    const QString games = root.filePath(QStringLiteral("games"));
    const QString indexPath = root.filePath(QStringLiteral("index"));
    QVERIFY(RecordFile::write(games + QStringLiteral("/aaaa.json"),
                              recordOfOneTrack(QStringLiteral("/games/orvendel/")))
                .ok());
    if (!StampFolder(games).valid)
        QSKIP("here a folder's time cannot be set to the nanosecond");
    const RecordIndex index(games, indexPath);
    QVERIFY(!index.isCurrent());
    QCOMPARE(index.folders().keys(), QStringList{QStringLiteral("aaaa.json")});
    QVERIFY(index.isCurrent());

    // Made at once after the stamp, as another program would: seen.
    QVERIFY(RecordFile::write(games + QStringLiteral("/bbbb.json"),
                              recordOfOneTrack(QStringLiteral("/games/Iron Lanterns/")))
                .ok());
    QVERIFY(!index.isCurrent());
    QCOMPARE(index.folders().size(), 2);
    QVERIFY(index.isCurrent());

    // Written again and the index told, as the store does: still current.
    const bool current = index.isCurrent();
    QVERIFY(RecordFile::write(games + QStringLiteral("/bbbb.json"),
                              recordOfOneTrack(QStringLiteral("/games/Iron Lanterns/")))
                .ok());
    index.rewritten(current);
    QVERIFY(index.isCurrent());

    // Made, but the index told only of a rewriting: the stamp is what the
    // index goes by, so the folder is not read and the record not seen...
    QVERIFY(RecordFile::write(games + QStringLiteral("/cccc.json"),
                              recordOfOneTrack(QStringLiteral("/games/third/")))
                .ok());
    index.rewritten(true);
    QCOMPARE(index.folders().size(), 2);
    // ...until the stamp no longer holds.
    QVERIFY(QFile::remove(indexPath + QStringLiteral("-stamp")));
    QCOMPARE(index.folders().size(), 3);
    QVERIFY(index.isCurrent());

    // A record that cannot be read is asked again at every use: no stamp.
    QVERIFY(writeFile(games + QStringLiteral("/dddd.json"), "not a record"));
    QCOMPARE(index.folders().size(), 3);
    QVERIFY(!index.isCurrent());
    QVERIFY(RecordFile::write(games + QStringLiteral("/dddd.json"),
                              recordOfOneTrack(QStringLiteral("/games/fourth/")))
                .ok());
    QCOMPARE(index.folders().size(), 4);
    QVERIFY(index.isCurrent());
}

// On the volumes players keep games and data on, the index is stamped where
// the volume keeps a folder's time near enough, and read whole where not:
// either way it names every record there.
void OriginalsStoreTest::theIndexIsStampedOnlyWhereTheVolumeKeepsTime_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("stamped");
    QTest::newRow("exFAT") << int(MountedVolume::Kind::ExFat) << false;
    QTest::newRow("NTFS ignoring case") << int(MountedVolume::Kind::NtfsIgnoringCase) << true;
    QTest::newRow("FAT") << int(MountedVolume::Kind::Fat) << false;
}

void OriginalsStoreTest::theIndexIsStampedOnlyWhereTheVolumeKeepsTime() {
    QFETCH(int, kind);
    QFETCH(bool, stamped);
    const auto volumeKind = MountedVolume::Kind(kind);
    MOUNT_OR_SKIP(volume, volumeKind);
    const QString games = volume.path() + QStringLiteral("/store/games");
    const QString indexPath = volume.path() + QStringLiteral("/store/index");
    const auto addRecord = [&](const QString& name) {
        QVERIFY(RecordFile::write(games + u'/' + name + QStringLiteral(".json"),
                                  recordOfOneTrack(QStringLiteral("/games/") + name))
                    .ok());
    };
    addRecord(QStringLiteral("aaaa"));
    const RecordIndex index(games, indexPath);
    QCOMPARE(index.folders().size(), 1);
    QCOMPARE(index.isCurrent(), stamped);
    // Made at once after, as another program would: seen either way.
    addRecord(QStringLiteral("bbbb"));
    QVERIFY(!index.isCurrent());
    QCOMPARE(index.folders().size(), 2);
    QCOMPARE(index.isCurrent(), stamped);
}

// Records added since the index was saved whole are appended to it one pair
// at a time; a power cut may leave the last cut short.
void OriginalsStoreTest::additionsAreReadUpToTheFirstBrokenOne_data() {
    QTest::addColumn<QStringList>("items"); // "a" a pair, "cut" one cut short, "3" three strings
    QTest::addColumn<int>("whole");
    QTest::newRow("none") << QStringList{} << 0;
    QTest::newRow("one") << QStringList{QStringLiteral("a")} << 1;
    QTest::newRow("three") << QStringList{QStringLiteral("a"), QStringLiteral("b"),
                                          QStringLiteral("c")}
                           << 3;
    QTest::newRow("the last cut short")
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("cut")} << 2;
    QTest::newRow("not a pair between")
        << QStringList{QStringLiteral("a"), QStringLiteral("3"), QStringLiteral("c")} << 1;
}

void OriginalsStoreTest::additionsAreReadUpToTheFirstBrokenOne() {
    QFETCH(QStringList, items);
    QFETCH(int, whole);
    QByteArray bytes;
    QMap<QString, QString> truth; // the pairs before the first broken item
    bool broken = false;
    for (const QString& item : items) {
        QCborArray pair{item + QStringLiteral(".json"), QStringLiteral("/games/") + item};
        if (item == u"3")
            pair.append(QStringLiteral("more"));
        QByteArray encoded = pair.toCborValue().toCbor();
        if (item == u"cut")
            encoded.chop(2);
        broken = broken || item == u"cut" || item == u"3";
        if (!broken)
            truth.insert(pair.at(0).toString(), pair.at(1).toString());
        bytes += encoded;
    }
    QMap<QString, QString> known;
    QCOMPARE(RecordIndex::decodeAdditions(bytes, known), qsizetype(whole));
    QCOMPARE(known, truth);
}

// In a store of many games, what a replacement lets go of (the copy kept of
// what it wrote over before) waits for the sweep, which reads every record
// once for all of it: when enough has been let go, or a day after the last.
// What another game names stays, whenever it is looked at.
void OriginalsStoreTest::aLargeStoreLetsGoOnceThereIsEnough_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("kept");    // whether X's copy is still kept at the end
    QTest::addColumn<bool>("damaged"); // the list of what was let go, to begin with
    const QString twice = QStringLiteral("g1/battle replace X;g1/battle replace Y");
    QTest::newRow("waiting") << twice.split(u';') << true << false;
    QTest::newRow("a damaged list, swept at once") << twice.split(u';') << false << true;
    QTest::newRow("a day later")
        << (twice + QStringLiteral(";g1/battle swept 25;g1/battle settle")).split(u';') << false
        << false;
    QStringList many = twice.split(u';');
    // X let go of by Y, then each one by the next, the last one noted
    // bringing the sweep.
    const int games = int(KeptFileCollector::kRecordsReadAtOnce) + 2;
    for (int i = 1; i < KeptFileCollector::releasedBeforeSweep(games); ++i)
        many << QStringLiteral("g1/battle replace Y%1").arg(i);
    QTest::newRow("enough let go") << many << false << false;
    QTest::newRow("named by another game")
        << (QStringLiteral("g2/battle replace X;") + twice +
            QStringLiteral(";g1/battle swept 25;g1/battle settle"))
               .split(u';')
        << true << false;
}

// A sweep reads every record: a store of many games waits for more let go
// of, so that each replacement costs a few records' reading, not all of them.
void OriginalsStoreTest::aSweepWaitsLongerInALargerStore_data() {
    QTest::addColumn<int>("games");
    QTest::addColumn<int>("enough");
    QTest::newRow("a few games") << 18 << 64;
    QTest::newRow("a thousand") << 1000 << 250;
    QTest::newRow("more than a list holds") << 1000000 << 4096;
}

void OriginalsStoreTest::aSweepWaitsLongerInALargerStore() {
    QFETCH(int, games);
    QFETCH(int, enough);
    QCOMPARE(KeptFileCollector::releasedBeforeSweep(games), qsizetype(enough));
}

void OriginalsStoreTest::aLargeStoreLetsGoOnceThereIsEnough() {
    QFETCH(QStringList, steps);
    QFETCH(bool, kept);
    QFETCH(bool, damaged);
    StoreScene scene;
    const int games = int(KeptFileCollector::kRecordsReadAtOnce) + 2;
    for (int i = 3; i <= games; ++i)
        scene.fixture.makeGame(QStringLiteral("g%1").arg(i),
                               {{QStringLiteral("battle.mp3"), bytesOf(QStringLiteral("O"))}});
    for (int i = 2; i <= games; ++i)
        QVERIFY(scene.run(QStringLiteral("g%1/battle replace C%1").arg(i)).ok());
    if (damaged)
        QVERIFY(writeFile(scene.store.root() + QStringLiteral("/released"), "not a digest 12\n"));
    for (const QString& step : steps)
        QVERIFY2(scene.run(step).ok(), qPrintable(step));
    const QString x = scene.store.keptFilePath(digestOf(QStringLiteral("X")));
    QCOMPARE(QFileInfo::exists(x), kept);
    // What is kept for the tracks as they are now is there either way.
    QVERIFY(QFileInfo::exists(scene.store.keptFilePath(digestOf(QStringLiteral("O")))));
    QVERIFY(QFileInfo::exists(scene.store.keptFilePath(digestOf(QStringLiteral("C3")))));
    // Gone once the sweep has looked at it.
    QCOMPARE(QFileInfo::exists(scene.store.root() + QStringLiteral("/released")),
             steps.size() == 2 && !damaged);
}

// Whether a game's folder is still there is read from a listing of the
// folder that holds many of the store's games, not looked up game by game:
// what the listing cannot vouch for (a link) is looked up, so a moved game is
// found as before.
void OriginalsStoreTest::aMovedGameIsFoundAmongManyBesideIt_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("adopted");
    QTest::newRow("moved beside them") << QStringLiteral("beside") << true;
    QTest::newRow("moved elsewhere") << QStringLiteral("elsewhere") << true;
    QTest::newRow("copied, the first still there") << QStringLiteral("copied") << false;
    QTest::newRow("a link left to where it went") << QStringLiteral("link") << false;
    QTest::newRow("a link left to nothing") << QStringLiteral("dangling") << true;
}

void OriginalsStoreTest::aMovedGameIsFoundAmongManyBesideIt() {
    QFETCH(QString, how);
    QFETCH(bool, adopted);
    StoreScene scene;
    QVERIFY(scene.replaceInTenGames());
    const QString first = scene.fixture.path(QStringLiteral("g5"));
    QString now = scene.fixture.path(how == u"elsewhere" ? QStringLiteral("elsewhere/g5")
                                                         : QStringLiteral("g5-moved"));
    QVERIFY(QDir().mkpath(QFileInfo(now).path()));
    if (how == u"copied") {
        std::error_code failed;
        std::filesystem::copy(QFileInfo(first).filesystemFilePath(),
                              QFileInfo(now).filesystemFilePath(),
                              std::filesystem::copy_options::recursive, failed);
        QVERIFY(!failed);
    } else {
        QVERIFY(QDir().rename(first, now));
    }
    if (how == u"link" || how == u"dangling") {
        std::error_code failed;
        std::filesystem::create_directory_symlink(
            QFileInfo(how == u"link" ? now : scene.fixture.path(QStringLiteral("nowhere")))
                .filesystemFilePath(),
            QFileInfo(first).filesystemFilePath(), failed);
        if (failed)
            QSKIP("no symbolic links here");
    }
    now += u'/';
    QList<OriginalsStore::KeptTrackNow> tracks;
    bool found = false;
    QVERIFY(scene.store.settle(now, now + QStringLiteral("music/"), tracks, found).ok());
    QCOMPARE(found, adopted);
    QCOMPARE(tracks.size(), adopted ? 1 : 0);
    if (adopted)
        QCOMPARE(tracks[0].holds, TrackHolds::Written);
}

// A search that found no moved game notes where it looked: the folder
// holding many games, as it was, is not read again until it changes; a game
// added since in such a folder is not looked up; one elsewhere is. The note
// is believed only as it was written.
void OriginalsStoreTest::aSearchForAMovedGameLooksAgainOnlyWhereSomethingChanged_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("adopted");
    QTest::newRow("moved out of the folder of many") << QStringLiteral("out") << true;
    QTest::newRow("added since elsewhere, then moved") << QStringLiteral("added") << true;
    QTest::newRow("a note saying the folder is as it was") << QStringLiteral("believed") << false;
    QTest::newRow("that note cut short") << QStringLiteral("cut") << true;
}

void OriginalsStoreTest::aSearchForAMovedGameLooksAgainOnlyWhereSomethingChanged() {
    QFETCH(QString, how);
    QFETCH(bool, adopted);
    StoreScene scene;
    for (const char* game : {"outside/fresh", "outside/lone"})
        scene.fixture.makeGame(QString::fromLatin1(game),
                               {{QStringLiteral("battle.mp3"), bytesOf(QStringLiteral("O"))}});
    QVERIFY(scene.replaceInTenGames());
    const QString library = QFileInfo(scene.fixture.path(QStringLiteral("g1"))).path();
    if (!IdentityOfFolder(library).valid)
        QSKIP("here a folder's identity does not say that nothing in it changed");
    // The folder of many games is noted only once its clock has surely
    // moved on from its last change.
    QThread::msleep(2100);
    const auto settle = [&](const QString& game, bool& found) {
        const QString folder = scene.fixture.path(game) + u'/';
        QList<OriginalsStore::KeptTrackNow> tracks;
        return scene.store.settle(folder, folder + QStringLiteral("music/"), tracks, found);
    };
    bool found = false;
    QVERIFY(settle(QStringLiteral("outside/fresh"), found).ok());
    QVERIFY(!found);
    const QString notePath = scene.store.root() + QStringLiteral("/index-games-there");
    const std::optional<MovedGameSearch::Note> note =
        MovedGameSearch::decodeNote(readFile(notePath));
    QVERIFY(note);
    QCOMPARE(note->listed.size(), 1);
    QCOMPARE(note->listed[0].path, FinalFolderPath(library));
    QVERIFY(note->lone.isEmpty()); // every game is in the folder of many

    QString moved = QStringLiteral("outside/g5");
    if (how == u"added") {
        QVERIFY(scene.run(QStringLiteral("outside/lone/battle replace A")).ok());
        moved = QStringLiteral("outside/lone-moved");
        QVERIFY(QDir().rename(scene.fixture.path(QStringLiteral("outside/lone")),
                              scene.fixture.path(moved)));
    } else {
        QVERIFY(QDir().rename(scene.fixture.path(QStringLiteral("g5")), scene.fixture.path(moved)));
    }
    if (how == u"believed" || how == u"cut") {
        MovedGameSearch::Note forged = *note;
        forged.listed[0].identity = IdentityOfFolder(forged.listed[0].path);
        QByteArray bytes = MovedGameSearch::encodeNote(forged);
        if (how == u"cut")
            bytes.chop(3);
        QVERIFY(writeFile(notePath, bytes));
    }
    QVERIFY(settle(moved, found).ok());
    QCOMPARE(found, adopted);
}

// Folders alike but for letter case, as the store compares them, share a
// key; the index finds a game's other spellings by it without reading every
// game's folder.
void OriginalsStoreTest::aSpellingKeyIsOneForFoldersAlikeButForCase_data() {
    QTest::addColumn<QString>("one");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("alike");
    QTest::newRow("Latin") << QStringLiteral("/games/Orvendel/")
                           << QStringLiteral("/GAMES/orvendel/") << true;
    QTest::newRow("Cyrillic") << QStringLiteral("/Игры/Орвендел/")
                              << QStringLiteral("/игры/ОРВЕНДЕЛ/") << true;
    QTest::newRow("Greek final sigma")
        << QStringLiteral("/games/ΟΔΥΣΣΕΥΣ/") << QStringLiteral("/games/οδυσσευς/") << true;
    QTest::newRow("beyond 16 bits (Deseret)")
        << QStringLiteral("/games/\U00010400/") << QStringLiteral("/games/\U00010428/") << true;
    QTest::newRow("Chinese, as it is")
        << QStringLiteral("/游戏/奥尔文德尔/") << QStringLiteral("/游戏/奥尔文德尔/") << true;
    QTest::newRow("sharp s is not ss")
        << QStringLiteral("/games/Straße/") << QStringLiteral("/games/STRASSE/") << false;
    QTest::newRow("another game") << QStringLiteral("/games/Orvendel/")
                                  << QStringLiteral("/games/Orvendel2/") << false;
    QTest::newRow("an accent") << QStringLiteral("/games/Café/") << QStringLiteral("/games/Cafe/")
                               << false;
}

void OriginalsStoreTest::aSpellingKeyIsOneForFoldersAlikeButForCase() {
    QFETCH(QString, one);
    QFETCH(QString, other);
    QFETCH(bool, alike);
    // The comparison the store merges records by.
    QCOMPARE(one.size() == other.size() && one.compare(other, Qt::CaseInsensitive) == 0, alike);
    QCOMPARE(RecordIndex::spellingKey(one) == RecordIndex::spellingKey(other), alike);
}

// While the index names every record there, a glance at it (its keys, and
// the records added since) tells how many records there are and how many
// are of one folder's spellings; an index another program wrote is not
// glanced at.
void OriginalsStoreTest::aGlanceAtTheIndexCountsItsSpellings() {
    QTemporaryDir root;
    const QString games = root.filePath(QStringLiteral("games"));
    const QString indexPath = root.filePath(QStringLiteral("index"));
    const auto addRecord = [&](const QString& name, const QString& folder) {
        QVERIFY(RecordFile::write(games + u'/' + name, recordOfOneTrack(folder)).ok());
    };
    addRecord(QStringLiteral("aaaa.json"), QStringLiteral("/games/Orvendel/"));
    addRecord(QStringLiteral("bbbb.json"), QStringLiteral("/games/orvendel/"));
    addRecord(QStringLiteral("cccc.json"), QStringLiteral("/games/Iron Lanterns/"));
    const RecordIndex index(games, indexPath);
    QVERIFY(!index.glance()); // never looked through
    QCOMPARE(index.folders().size(), 3);
    if (!index.isCurrent())
        QSKIP("here a folder's time cannot be set to the nanosecond");
    const auto keyOf = [](const char* folder) {
        return RecordIndex::spellingKey(QString::fromUtf8(folder));
    };
    std::optional<RecordIndex::Glance> glance = index.glance();
    QVERIFY(glance);
    QCOMPARE(glance->count(), 3);
    QCOMPARE(glance->savedWithKey(keyOf("/GAMES/ORVENDEL/")), 2);
    QCOMPARE(glance->savedWithKey(keyOf("/games/iron lanterns/")), 1);
    QCOMPARE(glance->savedWithKey(keyOf("/games/third/")), 0);

    // Made while the index was current, as the store makes one: added.
    const bool current = index.isCurrent();
    addRecord(QStringLiteral("dddd.json"), QStringLiteral("/games/third/"));
    index.add(QStringLiteral("dddd.json"), QStringLiteral("/games/third/"), current);
    glance = index.glance();
    QVERIFY(glance);
    QCOMPARE(glance->count(), 4);
    QCOMPARE(glance->additions.value(QStringLiteral("dddd.json")), QStringLiteral("/games/third/"));
    QCOMPARE(RecordIndex(games, indexPath).folders().size(), 4);

    // Written by another program, even as it was: not glanced at until the
    // records were read again.
    QVERIFY(writeFile(indexPath, readFile(indexPath)));
    QVERIFY(!index.glance());
    QCOMPARE(index.folders().size(), 4);
    QVERIFY(index.glance());
}

// The index only says which records to read: one that names the wrong game
// for a record has that record read, and nothing of another game is taken.
void OriginalsStoreTest::anIndexNamingTheWrongGameMergesNothing() {
    StoreScene scene;
    QVERIFY(scene.run(QStringLiteral("g1/battle replace A")).ok());
    QVERIFY(scene.run(QStringLiteral("g2/battle replace B")).ok());
    const QString root = scene.store.root();
    const QString g1 = FinalFolderPath(scene.fixture.game(QStringLiteral("g1")));
    QCborArray folders;
    for (const QString& name : QDir(root + QStringLiteral("/games")).entryList(QDir::Files)) {
        folders.append(name);
        folders.append(g1); // both records said to be g1's
    }
    QCOMPARE(folders.size(), 4);
    QCborMap wrong;
    wrong.insert(QStringLiteral("version"), 1);
    wrong.insert(QStringLiteral("folders"), folders);
    QVERIFY(writeFile(root + QStringLiteral("/index"), wrong.toCborValue().toCbor()));

    QVERIFY(scene.run(QStringLiteral("g1/battle settle")).ok());
    QCOMPARE(scene.entry(QStringLiteral("g1/battle")),
             QStringLiteral("original=O written=A pending=-"));
    QCOMPARE(scene.entry(QStringLiteral("g2/battle")),
             QStringLiteral("original=O written=B pending=-"));
}

// A batch stopped while it appended its first intent left a journal that
// says nothing; the next settle removes it, as it does an intent it took in.
void OriginalsStoreTest::aJournalStoppedInItsFirstLineGoes() {
    StoreScene scene;
    QVERIFY(scene.run(QStringLiteral("g1/battle replace A")).ok());
    const QString intents = scene.store.root() + QStringLiteral("/intents");
    QVERIFY(QDir().mkpath(intents));
    QVERIFY(writeFile(intents + QStringLiteral("/batch-5f3a9c.jsonl"), "{\"gameFolder\":\"/ga"));
    QVERIFY(scene.run(QStringLiteral("g2/battle settle")).ok());
    QCOMPARE(filesUnder(intents), QStringList{});
    QCOMPARE(scene.entry(QStringLiteral("g1/battle")),
             QStringLiteral("original=O written=A pending=-"));
}

// A batch holds the store's lock, which any other work on a track waits for
// before it touches the track: a batch's track work makes no lock file of
// its own, but still waits for a track's work that began before the batch.
void OriginalsStoreTest::aBatchWaitsOnlyForWorkBegunBeforeIt() {
    StoreScene scene;
    QVERIFY(scene.run(QStringLiteral("g1/battle replace A")).ok());
    const QString game = scene.fixture.game(QStringLiteral("g1"));
    const QString working = scene.store.root() + QStringLiteral("/working");
    // Another program's replacement of calm.mp3, under way since before.
    QLockFile other(
        working + u'/' +
        QString::fromLatin1(
            QCryptographicHash::hash((FinalFolderPath(game) + QStringLiteral("/calm.mp3")).toUtf8(),
                                     QCryptographicHash::Sha256)
                .toHex()) +
        QStringLiteral(".lock"));
    QVERIFY(QDir().mkpath(working));
    QVERIFY(other.lock());
    std::atomic<bool> released = false;
    std::thread finishing([&] {
        QThread::msleep(300);
        released = true;
        other.unlock();
    });

    OriginalsStore::Batch batch(scene.store, game);
    {
        const OriginalsStore::TrackWork battle(scene.store, game, QStringLiteral("battle.mp3"));
        QVERIFY(battle.result().ok());
        QCOMPARE(filesUnder(working), QStringList{other.fileName()});
    }
    {
        const OriginalsStore::TrackWork calm(scene.store, game, QStringLiteral("calm.mp3"));
        QVERIFY(calm.result().ok());
        QVERIFY(released);
    }
    finishing.join();
    QVERIFY(batch.end().ok());
    // Without a batch, track work is seen by others.
    const OriginalsStore::TrackWork alone(scene.store, game, QStringLiteral("battle.mp3"));
    QVERIFY(alone.result().ok());
    QCOMPARE(filesUnder(working).size(), 1);
}

// A batch's journal says, for each track, what its last intent says; a stop
// while a line was appended leaves that line cut short, and it is left out;
// anything else that is not a whole intent of one game is damage.
void OriginalsStoreTest::aJournalIsReadUpToItsLastWholeLine_data() {
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QString>("read");
    // After two whole lines: battle.mp3 kept, then calm.mp3 removed.
    QTest::newRow("nothing more") << QByteArray() << QStringLiteral("battle=O calm=removed");
    QTest::newRow("a line cut short")
        << QByteArray("{\"version\":2,\"game") << QStringLiteral("battle=O calm=removed");
    QTest::newRow("battle removed after")
        << QByteArray("REMOVE battle\n") << QStringLiteral("battle=removed calm=removed");
    QTest::newRow("calm kept after")
        << QByteArray("KEEP calm\n") << QStringLiteral("battle=O calm=O");
    QTest::newRow("a damaged line, then a whole one")
        << QByteArray("{\"version\":2}\nKEEP calm\n") << QStringLiteral("damaged");
    QTest::newRow("another game's line") << QByteArray("OTHER GAME\n") << QStringLiteral("damaged");
    QTest::newRow("a line keeping and removing one track")
        << QByteArray("BOTH calm\n") << QStringLiteral("damaged");
    QTest::newRow("a link in its place") << QByteArray("LINK") << QStringLiteral("damaged");
}

void OriginalsStoreTest::aJournalIsReadUpToItsLastWholeLine() {
    QFETCH(QByteArray, tail);
    QFETCH(QString, read);
    QTemporaryDir folder;
    const auto entry = [](const QString& name) {
        KeptTrack kept;
        kept.trackName = name;
        kept.originals = {TrackContent{digestOf(QStringLiteral("O")), 3000, {}}};
        kept.lastWrittenSha256 = digestOf(QStringLiteral("A"));
        return kept;
    };
    const auto line = [&](const QString& game, const QString& name, bool removed) {
        GameRecord intent;
        intent.gameFolder = game;
        (removed ? intent.removed : intent.tracks).insert(name, entry(name));
        return RecordCodec::encodeOneLine(intent) + '\n';
    };
    const QString game = QStringLiteral("/games/orvendel/");
    IntentJournal journal(folder.path());
    GameRecord first;
    first.gameFolder = game;
    first.tracks.insert(QStringLiteral("battle.mp3"), entry(QStringLiteral("battle.mp3")));
    QVERIFY(journal.append(first).ok());
    GameRecord second;
    second.gameFolder = game;
    second.removed.insert(QStringLiteral("calm.mp3"), entry(QStringLiteral("calm.mp3")));
    QVERIFY(journal.append(second).ok());
    QVERIFY(IntentJournal::isJournal(journal.path()));

    QByteArray bytes = readFile(journal.path());
    if (tail == "LINK") {
        QVERIFY(writeFile(folder.filePath(QStringLiteral("elsewhere")), bytes));
        QVERIFY(QFile::remove(journal.path()));
        MAKE_SYMBOLIC_LINK(folder.filePath(QStringLiteral("elsewhere")), journal.path());
    } else {
        tail.replace("REMOVE battle\n", line(game, QStringLiteral("battle.mp3"), true));
        tail.replace("KEEP calm\n", line(game, QStringLiteral("calm.mp3"), false));
        GameRecord both;
        both.gameFolder = game;
        both.tracks.insert(QStringLiteral("calm.mp3"), entry(QStringLiteral("calm.mp3")));
        both.removed.insert(QStringLiteral("calm.mp3"), entry(QStringLiteral("calm.mp3")));
        tail.replace("BOTH calm\n", RecordCodec::encodeOneLine(both) + '\n');
        tail.replace("OTHER GAME\n",
                     line(QStringLiteral("/games/other/"), QStringLiteral("boss.mp3"), false));
        QVERIFY(writeFile(journal.path(), bytes + tail));
    }

    GameRecord intents;
    const Result result = IntentJournal::read(journal.path(), intents);
    QString said;
    if (!result.ok()) {
        QCOMPARE(result.failure, Failure::RecordDamaged);
        said = QStringLiteral("damaged");
    } else {
        QCOMPARE(intents.gameFolder, game);
        QStringList parts;
        for (const QString& name : {QStringLiteral("battle"), QStringLiteral("calm")}) {
            const QString file = name + QStringLiteral(".mp3");
            QVERIFY(!(intents.tracks.contains(file) && intents.removed.contains(file)));
            parts << name + u'=' +
                         (intents.tracks.contains(file)    ? QStringLiteral("O")
                          : intents.removed.contains(file) ? QStringLiteral("removed")
                                                           : QStringLiteral("none"));
        }
        said = parts.join(u' ');
    }
    QCOMPARE(said, read);
}

// A change is written only when it changes the record as written: the
// comparison made without encoding says what comparing the encodings says,
// for every field and for differences the encoding does not keep.
void OriginalsStoreTest::recordsCompareAsTheyAreWritten_data() {
    QTest::addColumn<int>("variation");
    const QStringList names{"the same",
                            "another game folder",
                            "another track",
                            "a track less",
                            "another original",
                            "an original's size",
                            "one more original",
                            "a link's target",
                            "what was written",
                            "pending",
                            "replaced a second later",
                            "replaced a millisecond later",
                            "the same time in another zone",
                            "no time",
                            "another identity",
                            "no identity",
                            "the number of links",
                            "a size a link does not keep"};
    for (int i = 0; i < names.size(); ++i)
        QTest::newRow(qPrintable(names[i])) << i;
}

void OriginalsStoreTest::recordsCompareAsTheyAreWritten() {
    QFETCH(int, variation);
    const QDateTime at = QDateTime::fromString(QStringLiteral("2026-11-03T10:20:30Z"), Qt::ISODate);
    const auto track = [&](const QString& name) {
        KeptTrack kept;
        kept.trackName = name;
        kept.originals = {TrackContent{digestOf(QStringLiteral("O")), 3000, {}},
                          TrackContent{{}, 0, QStringLiteral("../shared/battle.mp3")}};
        kept.lastWrittenSha256 = digestOf(QStringLiteral("A"));
        kept.replacedAt = at;
        kept.written = {true, 2049, 77, 3100, 1'700'000'000'000'000'000, 1'700'000'000'500'000'000,
                        1};
        return kept;
    };
    GameRecord a;
    a.gameFolder = QStringLiteral("/games/orvendel/");
    for (const QString& name : {QStringLiteral("battle.mp3"), QStringLiteral("town.mp3")})
        a.tracks.insert(name, track(name));
    GameRecord b = a;
    KeptTrack& battle = b.tracks[QStringLiteral("battle.mp3")];
    switch (variation) {
    case 1:
        b.gameFolder = QStringLiteral("/games/other/");
        break;
    case 2:
        b.tracks.insert(QStringLiteral("boss.mp3"), track(QStringLiteral("boss.mp3")));
        break;
    case 3:
        b.tracks.remove(QStringLiteral("town.mp3"));
        break;
    case 4:
        battle.originals[0].sha256 = digestOf(QStringLiteral("P"));
        break;
    case 5:
        battle.originals[0].size = 3001;
        break;
    case 6:
        battle.originals.append({digestOf(QStringLiteral("Q")), 10, {}});
        break;
    case 7:
        battle.originals[1].linkTarget = QStringLiteral("../shared/town.mp3");
        break;
    case 8:
        battle.lastWrittenSha256 = digestOf(QStringLiteral("B"));
        break;
    case 9:
        battle.pendingSha256 = digestOf(QStringLiteral("B"));
        break;
    case 10:
        battle.replacedAt = at.addSecs(1);
        break;
    case 11:
        battle.replacedAt = at.addMSecs(1);
        break;
    case 12:
        battle.replacedAt = at.toOffsetFromUtc(3600);
        break;
    case 13:
        battle.replacedAt = {};
        break;
    case 14:
        battle.written.changedNs += 1;
        break;
    case 15:
        battle.written = {};
        break;
    case 16:
        battle.written.links = 2;
        break;
    case 17:
        battle.originals[1].size = 12;
        break;
    default:
        break;
    }
    const bool encodedAlike = RecordCodec::encode(a) == RecordCodec::encode(b);
    QCOMPARE(RecordCodec::sameEncoding(a, b), encodedAlike);
    QCOMPARE(RecordCodec::sameEncoding(b, a), encodedAlike);
    // Both kinds of difference occur among the rows.
    const bool kept = variation == 0 || variation == 11 || variation == 16 || variation == 17;
    QCOMPARE(encodedAlike, kept);
}

void OriginalsStoreTest::rules_data() {
    QTest::addColumn<QStringList>("steps"); // all but the last must succeed
    QTest::addColumn<Failure>("lastFailure");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("kept");

    QTest::newRow("first replacement keeps the original")
        << QStringList{"g1/battle replace A"} << Failure::None << "g1/battle"
        << "original=O written=A pending=-" << QStringList{"A", "O"};
    QTest::newRow("second replacement keeps the first original")
        << QStringList{"g1/battle replace A", "g1/battle replace B"} << Failure::None << "g1/battle"
        << "original=O written=B pending=-" << QStringList{"B", "O"};
    // A failed second replacement must not drop the entry: the track still
    // holds A, and O is the only way back.
    QTest::newRow("failed second replacement keeps the entry")
        << QStringList{"g1/battle replace A", "g1/battle fail B"} << Failure::None << "g1/battle"
        << "original=O written=A pending=-" << QStringList{"A", "O"};
    QTest::newRow("failed first replacement leaves nothing")
        << QStringList{"g1/battle fail A"} << Failure::None << "g1/battle"
        << "none" << QStringList{};
    // A crash after the copy leaves B noted as pending; B is ours and must
    // never become the original.
    QTest::newRow("crash after the copy: the pending write is ours")
        << QStringList{"g1/battle replace A", "g1/battle crash B", "g1/battle replace C"}
        << Failure::None << "g1/battle"
        << "original=O written=C pending=-" << QStringList{"C", "O"};
    QTest::newRow("crash in the first replacement")
        << QStringList{"g1/battle crash A", "g1/battle replace C"} << Failure::None << "g1/battle"
        << "original=O written=C pending=-" << QStringList{"C", "O"};
    // A game update between two replacements is kept as the newest original;
    // the first original stays too.
    QTest::newRow("a game update is kept as the newest original")
        << QStringList{"g1/battle replace A", "g1/battle game N", "g1/battle replace B"}
        << Failure::None << "g1/battle"
        << "original=O+N written=B pending=-" << QStringList{"B", "N", "O"};
    // Whatever a track held when first replaced is its original, even bytes
    // Tessaroon wrote into another track (two themes swapped).
    QTest::newRow("another track's replacement is this track's original")
        << QStringList{"g1/battle replace A", "g1/calm game A", "g1/calm replace B"}
        << Failure::None << "g1/calm"
        << "original=A written=B pending=-" << QStringList{"A", "B", "O"};
    // A file check between two replacements: the older replacement is
    // superseded by the newer and goes; the original stays.
    QTest::newRow("a newer replacement supersedes the older one")
        << QStringList{"g1/battle replace A", "g1/battle game O", "g1/battle replace B"}
        << Failure::None << "g1/battle"
        << "original=O written=B pending=-" << QStringList{"B", "O"};
    QTest::newRow("forget drops the entry and its kept file")
        << QStringList{"g1/battle replace A", "g1/battle forget"} << Failure::None << "g1/battle"
        << "none" << QStringList{};
    // Kept files are shared by content: one game's forget must not take the
    // file another game's record still names.
    QTest::newRow("an original shared with another game stays")
        << QStringList{"g1/battle replace A", "g2/battle replace B", "g1/battle forget"}
        << Failure::None << "g2/battle"
        << "original=O written=B pending=-" << QStringList{"B", "O"};
    QTest::newRow("an original shared with another track stays")
        << QStringList{"g1/battle replace A", "g1/calm replace B", "g1/calm forget"}
        << Failure::None << "g1/battle"
        << "original=O written=A pending=-" << QStringList{"A", "O"};
    // Accepting the folder settles what a crash left: a replacement recorded
    // but never copied leaves nothing replaced; one copied but not recorded
    // is recorded now.
    QTest::newRow("settled: a crash before the copy")
        << QStringList{"g1/battle precrash A", "g1/battle settle"} << Failure::None << "g1/battle"
        << "none" << QStringList{};
    QTest::newRow("settled: a crash after the copy")
        << QStringList{"g1/battle replace A", "g1/battle crash B", "g1/battle settle"}
        << Failure::None << "g1/battle"
        << "original=O written=B pending=-" << QStringList{"B", "O"};
    // The game's own bytes back in the track (a file check): the replacement
    // is kept, to be written again.
    QTest::newRow("settled: the game put the original back")
        << QStringList{"g1/battle replace A", "g1/battle game O", "g1/battle settle"}
        << Failure::None << "g1/battle"
        << "original=O written=A pending=-" << QStringList{"A", "O"};
    QTest::newRow("settled: a game update stays an entry")
        << QStringList{"g1/battle replace A", "g1/battle game N", "g1/battle settle"}
        << Failure::None << "g1/battle"
        << "original=O written=A pending=-" << QStringList{"A", "O"};
    QTest::newRow("settled: a kept file no record names is swept")
        << QStringList{"g1/battle orphan N", "g1/battle replace A", "g1/battle settle"}
        << Failure::None << "g1/battle"
        << "original=O written=A pending=-" << QStringList{"A", "O"};
    // Looking for those reads every game's record: once a day, unless a
    // settle finds what a stop left.
    QTest::newRow("settled: swept an hour ago, a kept file no record names stays")
        << QStringList{"g1/battle replace A", "g1/battle swept 1", "g1/battle orphan N",
                       "g1/battle settle"}
        << Failure::None << "g1/battle"
        << "original=O written=A pending=-" << QStringList{"A", "N", "O"};
    QTest::newRow("settled: swept a day ago, a kept file no record names is swept")
        << QStringList{"g1/battle replace A", "g1/battle swept 25", "g1/battle orphan N",
                       "g1/battle settle"}
        << Failure::None << "g1/battle"
        << "original=O written=A pending=-" << QStringList{"A", "O"};
    QTest::newRow("settled: swept an hour ago, a stop's intent has it swept")
        << QStringList{"g1/battle replace A", "g1/battle swept 1", "g1/battle orphan N",
                       "g2/battle intent B", "g2/battle settle"}
        << Failure::None << "g1/battle"
        << "original=O written=A pending=-" << QStringList{"A", "O"};
    // Stopped after the intent and the kept original, before the record:
    // the track was never written, and settling leaves nothing kept.
    QTest::newRow("settled: an intent whose record was never written")
        << QStringList{"g1/battle intent A", "g1/battle settle"} << Failure::None << "g1/battle"
        << "none" << QStringList{};
    QTest::newRow("a damaged record refuses a replacement")
        << QStringList{"g1/battle replace A", "g1/battle damage", "g1/calm replace B"}
        << Failure::RecordDamaged << "g1/battle"
        << "unreadable" << QStringList{"A", "O"};
}

void OriginalsStoreTest::rules() {
    QFETCH(QStringList, steps);
    QFETCH(Failure, lastFailure);
    QFETCH(QString, where);
    QFETCH(QString, entry);
    QFETCH(QStringList, kept);

    StoreScene scene;
    for (qsizetype i = 0; i + 1 < steps.size(); ++i)
        QVERIFY2(scene.run(steps[i]).ok(), qPrintable(steps[i]));
    QCOMPARE(scene.run(steps.last()).failure, lastFailure);
    QCOMPARE(scene.entry(where), entry);
    QCOMPARE(scene.keptContents(), kept);
}

void OriginalsStoreTest::damagedRecordIsNeverOverwritten() {
    const QByteArray digest = Sha256OfBytes("x").toLatin1();
    for (const QByteArray& damage :
         {QByteArray("garbage"), QByteArray("{\"tracks\": {\"battle.mp3\": {\"orig"), QByteArray(),
          QByteArray("{\"tracks\": {\"battle.mp3\": 7}}"),
          // Versions that are no whole number this program knows.
          QByteArray("{\"version\": \"3\", \"tracks\": {}}"),
          QByteArray("{\"version\": 2.5, \"tracks\": {}}"),
          QByteArray("{\"version\": 4294967298, \"tracks\": {}}"),
          // A size beyond any file's.
          "{\"tracks\": {\"battle.mp3\": {\"originals\": [{\"sha256\": \"" + digest +
              "\", \"size\": 1e30}]}}}"}) {
        StoreScene scene;
        QVERIFY(scene.run(QStringLiteral("g1/battle replace A")).ok());
        const QStringList records = filesUnder(scene.store.root() + QStringLiteral("/games"));
        QCOMPARE(records.size(), 1);
        writeFile(records[0], damage);

        GameRecord record;
        QCOMPARE(scene.store.read(scene.fixture.game(QStringLiteral("g1")), record).failure,
                 Failure::RecordDamaged);
        for (const char* step : {"g1/calm replace B", "g1/battle forget"})
            QCOMPARE(scene.run(QString::fromLatin1(step)).failure, Failure::RecordDamaged);
        // Whatever was in it may still be recovered by hand: it stays as it was,
        // and so does the kept file it names.
        QCOMPARE(readFile(records[0]), damage);
        QCOMPARE(scene.keptContents(), (QStringList{"A", "O"}));
        QCOMPARE(readFile(scene.trackOf(QStringLiteral("g1/calm"))), bytesOf(QStringLiteral("O")));
    }
}

// However the original was kept (a link to the track's file, a clone or a
// copy), the kept file holds the original once the track's name holds the
// replacement, as the copier renames a new file over it; an update that then
// writes into the track's file changes the replacement, not the kept original.
void OriginalsStoreTest::keptFileHoldsTheOriginalAfterTheTrackIsReplaced() {
    StoreScene scene;
    QVERIFY(scene.run(QStringLiteral("g1/battle replace A")).ok());
    const QString kept = scene.store.keptFilePath(digestOf(QStringLiteral("O")));
    QCOMPARE(readFile(kept), bytesOf(QStringLiteral("O")));
    QCOMPARE(readFile(scene.trackOf(QStringLiteral("g1/battle"))), bytesOf(QStringLiteral("A")));
    QVERIFY(scene.run(QStringLiteral("g1/battle game N")).ok());
    QCOMPARE(readFile(kept), bytesOf(QStringLiteral("O")));
}

// Two command lines replacing two tracks of one game at the same moment, 50
// times: every entry survives (each round's replacement finds its track known
// as ours), so restoring all puts both originals back.
void OriginalsStoreTest::twoProcessesReplacingAtOnceLoseNothing() {
    GameFixture fixture;
    const QByteArray battle = mp3Bytes(0);
    const QByteArray calm = mp3Bytes(25000, 'c');
    fixture.makeGame(QStringLiteral("game"),
                     {{QStringLiteral("battle.mp3"), battle}, {QStringLiteral("calm.mp3"), calm}});
    const QString songs[2] = {fixture.song(QStringLiteral("x.mp3"), mp3Bytes(21000, 'x')),
                              fixture.song(QStringLiteral("y.mp3"), mp3Bytes(22000, 'y'))};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), fixture.path(QStringLiteral("data")));
    auto start = [&](QProcess& process, const QStringList& args) {
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TESSAROON_PROGRAM),
                      QStringList{QStringLiteral("--game"), fixture.game(QStringLiteral("game"))} +
                          args);
    };

    for (int round = 0; round < 50; ++round) {
        QProcess first;
        QProcess second;
        start(first, {QStringLiteral("--replace"), QStringLiteral("battle.mp3"),
                      QStringLiteral("--with"), songs[round % 2]});
        start(second, {QStringLiteral("--replace"), QStringLiteral("calm.mp3"),
                       QStringLiteral("--with"), songs[(round + 1) % 2]});
        for (QProcess* process : {&first, &second}) {
            // Why a process did not finish (it failed to start, or hangs)
            // says more than that it did not.
            QVERIFY2(process->waitForFinished(60000),
                     qPrintable(QStringLiteral("round %1: %2 (state %3)")
                                    .arg(round)
                                    .arg(process->errorString())
                                    .arg(int(process->state()))));
            QVERIFY2(process->exitCode() == 0, process->readAllStandardError().constData());
        }
    }
    QProcess restore;
    start(restore, {QStringLiteral("--restore-all")});
    QVERIFY(restore.waitForFinished(60000));
    QVERIFY2(restore.exitCode() == 0, restore.readAllStandardError().constData());
    QCOMPARE(readFile(fixture.track(QStringLiteral("battle.mp3"), QStringLiteral("game"))), battle);
    QCOMPARE(readFile(fixture.track(QStringLiteral("calm.mp3"), QStringLiteral("game"))), calm);
    QCOMPARE(filesUnder(fixture.path(QStringLiteral("data/tessaroon/originals/objects"))),
             QStringList{});
}

// Another program keeping a large original holds the lock for long: the
// window's settle reads the record instead of waiting (the window would
// freeze). A settle that waited would hang here until the suite's limit.
void OriginalsStoreTest::settlingDoesNotWaitForALongHolder() {
    StoreScene scene;
    QVERIFY(scene.run(QStringLiteral("g1/battle replace A")).ok());
    QLockFile holder(scene.store.root() + QStringLiteral("/lock"));
    QVERIFY(holder.lock());
    QList<OriginalsStore::KeptTrackNow> tracks;
    bool adopted = false;
    QVERIFY(scene.store
                .settle(scene.fixture.game(QStringLiteral("g1")),
                        scene.fixture.music(QStringLiteral("g1")), tracks, adopted)
                .ok());
    QCOMPARE(tracks.size(), 1);
    QCOMPARE(tracks[0].holds, TrackHolds::Written);
}

// What each action does to a replaced track, by what the track holds now:
// what Tessaroon wrote (A), a game update (N), nothing, or a folder.
void OriginalsStoreTest::afterAReplacement_data() {
    QTest::addColumn<QString>("now");    // ours, game, original, missing, folder
    QTest::addColumn<QString>("action"); // list, reapply, restore, restore!, restore-all
    QTest::addColumn<QString>("result"); // what list says, or how the action ended
    QTest::addColumn<QString>("after");  // what the track holds afterwards
    QTest::addColumn<QString>("entry");  // the entry afterwards

    const QString kept = QStringLiteral("original=O written=A pending=-");
    // "game": bytes nobody kept (an update, another program); "original": a
    // file check put the game's own back. Neither loses the kept original or
    // the kept replacement; a restore writes over unknown bytes only when told
    // to (restore!), keeping them first.
    const struct {
        const char* now;
        const char* holds; // what the track holds before the action
        const char* list;
        const char* reapply;
        const char* reapplied;
        const char* reappliedEntry;
        const char* restore;
        const char* restored;
        const char* restoredEntry;
        const char* overwritten;      // restore! ends so
        const char* overwrittenEntry; // and leaves this entry
    } rows[] = {
        {"ours", "A", "replaced", "ok 0", "A", "original=O written=A pending=-", "written", "O",
         "none", "O", "none"},
        {"game", "N", "overwritten", "ok 1", "A", "original=O+N written=A pending=-", "changed",
         "N", "original=O written=A pending=-", "O", "original=N written=- pending=-"},
        {"original", "O", "overwritten", "ok 1", "A", "original=O written=A pending=-",
         "the game's", "O", "none", "O", "none"},
        {"missing", "missing", "missing", "ok 0", "missing", "original=O written=A pending=-",
         "written", "O", "none", "O", "none"},
        // A track that cannot be read is neither checked nor written: said.
        {"folder", "folder", "missing", "failed", "folder", "original=O written=A pending=-",
         "failed", "folder", "original=O written=A pending=-", "folder",
         "original=O written=A pending=-"},
    };
    for (const auto& row : rows) {
        const QString now = QString::fromLatin1(row.now);
        QTest::addRow("%s: list", row.now) << now << "list" << row.list << row.holds << kept;
        QTest::addRow("%s: reapply", row.now)
            << now << "reapply" << row.reapply << row.reapplied << row.reappliedEntry;
        QTest::addRow("%s: restore", row.now)
            << now << "restore" << row.restore << row.restored << row.restoredEntry;
        QTest::addRow("%s: restore!", row.now)
            << now << "restore!"
            << (QByteArray(row.overwritten) == "folder" ? "failed"
                : now == "original"                     ? "the game's"
                                                        : "written")
            << row.overwritten << row.overwrittenEntry;
        // Restoring all does for each track what restoring it does, and says
        // one thing for all.
        const QString one = QString::fromLatin1(row.restore);
        QTest::addRow("%s: restore-all", row.now)
            << now << "restore-all"
            << (one == "failed" || one == "changed" ? QStringLiteral("failed")
                                                    : QStringLiteral("written"))
            << row.restored << row.restoredEntry;
    }
}

void OriginalsStoreTest::afterAReplacement() {
    QFETCH(QString, now);
    QFETCH(QString, action);
    QFETCH(QString, result);
    QFETCH(QString, after);
    QFETCH(QString, entry);

    StoreScene scene;
    QVERIFY(scene.run(QStringLiteral("g1/battle replace A")).ok());
    const QString track = scene.trackOf(QStringLiteral("g1/battle"));
    if (now == QStringLiteral("game"))
        QVERIFY(writeFile(track, bytesOf(QStringLiteral("N"))));
    if (now == QStringLiteral("original"))
        QVERIFY(writeFile(track, bytesOf(QStringLiteral("O"))));
    if (now == QStringLiteral("missing") || now == QStringLiteral("folder"))
        QVERIFY(QFile::remove(track));
    if (now == QStringLiteral("folder"))
        QVERIFY(QDir().mkpath(track));

    const QString game = scene.fixture.game(QStringLiteral("g1"));
    const QString music = scene.fixture.music(QStringLiteral("g1"));
    AnyAudio anyAudio;
    TrackOperations operations(scene.copier, anyAudio, scene.store);
    JobProgress job;
    QString outcome;
    if (action == QStringLiteral("list")) {
        QList<OriginalsStore::KeptTrackNow> tracks;
        bool adopted = false;
        QVERIFY(scene.store.settle(game, music, tracks, adopted).ok());
        QCOMPARE(tracks.size(), 1);
        outcome = tracks[0].holds == TrackHolds::Written ? QStringLiteral("replaced")
                  : tracks[0].overwritten()              ? QStringLiteral("overwritten")
                                                         : QStringLiteral("missing");
    } else if (action == QStringLiteral("reapply")) {
        int count = -1;
        const Result done = operations.reapplyAll(game, music, job, count);
        outcome = done.ok() ? QStringLiteral("ok %1").arg(count) : QStringLiteral("failed");
    } else {
        TrackOperations::Restored how = TrackOperations::Restored::NothingKept;
        const GameTrack battle{game, music, QStringLiteral("battle.mp3")};
        const Result done = action == QStringLiteral("restore-all")
                                ? operations.restoreAll(game, music, job, how)
                                : operations.restore(battle, job, how, action.endsWith(u'!'));
        outcome = done.failure == Failure::TrackChanged               ? QStringLiteral("changed")
                  : !done.ok()                                        ? QStringLiteral("failed")
                  : how == TrackOperations::Restored::AlreadyTheGames ? QStringLiteral("the game's")
                                                                      : QStringLiteral("written");
    }
    QCOMPARE(outcome, result);

    const QFileInfo info(track);
    const QString holds = info.isDir()     ? QStringLiteral("folder")
                          : !info.exists() ? QStringLiteral("missing")
                          : readFile(track) == bytesOf(QStringLiteral("A")) ? QStringLiteral("A")
                          : readFile(track) == bytesOf(QStringLiteral("N")) ? QStringLiteral("N")
                          : readFile(track) == bytesOf(QStringLiteral("O")) ? QStringLiteral("O")
                                                                            : QStringLiteral("?");
    QCOMPARE(holds, after);
    QCOMPARE(scene.entry(QStringLiteral("g1/battle")), entry);
}

// A track touched (or copied back with the same bytes) is read once, found
// as written, and its new identity noted: later looks do not read it again.
// A rewrite that keeps the size and puts the time back is still noticed.
void OriginalsStoreTest::touchedTrackIsReadOnce() {
    StoreScene scene;
    QVERIFY(scene.run(QStringLiteral("g1/battle replace A")).ok());
    const QString track = scene.trackOf(QStringLiteral("g1/battle"));
    const QString game = scene.fixture.game(QStringLiteral("g1"));
    auto kept = [&] { return *KeptTrackOf(scene.store, game, QStringLiteral("battle.mp3")); };
    QCOMPARE(ReconcileTrack(kept(), track).read, false);

    QFile file(track);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QDateTime written = file.fileTime(QFileDevice::FileModificationTime);
    QVERIFY(file.setFileTime(written.addSecs(5), QFileDevice::FileModificationTime));
    file.close();
    const TrackReading touched = ReconcileTrack(kept(), track);
    QCOMPARE(touched.read, true);
    QCOMPARE(touched.holds, TrackHolds::Written);
    QVERIFY(scene.run(QStringLiteral("g1/battle settle")).ok());
    QCOMPARE(ReconcileTrack(kept(), track).read, false);

    // Other bytes of the same size, the time put back: read, and not ours.
    QByteArray other = bytesOf(QStringLiteral("A"));
    other[10] = 'X';
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QDateTime before = file.fileTime(QFileDevice::FileModificationTime);
    QVERIFY(file.write(other) == other.size());
    QVERIFY(file.flush());
    QVERIFY(file.setFileTime(before, QFileDevice::FileModificationTime));
    file.close();
    QCOMPARE(QFileInfo(track).lastModified(), before);
    const TrackReading rewritten = ReconcileTrack(kept(), track);
    QCOMPARE(rewritten.read, true);
    QCOMPARE(rewritten.holds, TrackHolds::Unknown);
    QVERIFY(scene.run(QStringLiteral("g1/battle settle")).ok());
    QCOMPARE(ReconcileTrack(kept(), track).holds, TrackHolds::Unknown);
}

// The song a replacement writes is read once, into the store: what is kept is
// exactly what was read (patches and all), and a song that changes while it
// is read leaves nothing behind.
void OriginalsStoreTest::songIsBroughtInAsRead_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("failure");
    QTest::newRow("unchanged") << "" << int(Failure::None);
    QTest::newRow("removed") << "remove" << int(Failure::SourceChanged);
    QTest::newRow("replaced by another file") << "swap" << int(Failure::SourceChanged);
    QTest::newRow("truncated") << "truncate" << int(Failure::SourceChanged);
    QTest::newRow("grown") << "grow" << int(Failure::SourceChanged);
    QTest::newRow("rewritten, its time put back") << "rewrite" << int(Failure::SourceChanged);
    QTest::newRow("cancelled") << "cancel" << int(Failure::Cancelled);
}

void OriginalsStoreTest::songIsBroughtInAsRead() {
    QFETCH(QString, change);
    QFETCH(int, failure);
#ifdef Q_OS_WIN
    if (change == u"remove" || change == u"swap")
        QSKIP("Windows keeps the name of a file open for reading: it cannot go meanwhile");
#endif
    GameFixture fixture;
    const QString song = fixture.path(QStringLiteral("songs/song.mp3"));
    const QByteArray bytes = patterned(3 * 1024 * 1024 + 11, 's');
    QVERIFY(writeFile(song, bytes));
    const QString objects = fixture.path(QStringLiteral("data/objects"));
    KeptFiles kept(objects, fixture.path(QStringLiteral("data/discarded")));
    const BytePatches patches{{5, 0x42}, {2 * 1024 * 1024 + 3, 0x17}};

    bool changed = false;
    IncomingSong incoming;
    Result result = kept.bringInSong(
        song, IdentityOf(song, true), patches,
        [&](qint64 read) {
            if (changed || read <= 0)
                return true;
            changed = true;
            QFile file(song);
            const QDateTime time = QFileInfo(song).lastModified();
            if (change == u"remove") {
                QFile::remove(song);
            } else if (change == u"swap") {
                writeFile(song + QStringLiteral(".new"), bytes);
                std::error_code error;
                std::filesystem::rename(
                    QFileInfo(song + QStringLiteral(".new")).filesystemFilePath(),
                    QFileInfo(song).filesystemFilePath(), error);
            } else if (change == u"truncate") {
                QFile::resize(song, 1024);
            } else if (change == u"grow") {
                file.open(QIODevice::Append);
                file.write("more");
            } else if (change == u"rewrite") {
                file.open(QIODevice::ReadWrite);
                file.seek(read + 10);
                file.write("X");
                file.setFileTime(time, QFileDevice::FileModificationTime);
            }
            return change != u"cancel";
        },
        incoming);
    QVERIFY(changed);
    QCOMPARE(int(result.failure), failure);
    if (failure != int(Failure::None)) {
        QCOMPARE(filesUnder(objects), QStringList{});
        return;
    }
    QByteArray expected = bytes;
    for (const BytePatch& patch : patches)
        expected[qsizetype(patch.offset)] = char(patch.value);
    QCOMPARE(incoming.digest().sha256, Sha256OfBytes(expected));
    QCOMPARE(incoming.digest().size, qint64(expected.size()));
    TrackContent content;
    QVERIFY(kept.adopt(incoming, content).ok());
    QCOMPARE(content.sha256, Sha256OfBytes(expected));
    QCOMPARE(filesUnder(objects), QStringList{kept.pathOf(content.sha256)});
    QCOMPARE(readFile(kept.pathOf(content.sha256)), expected);
    QCOMPARE(readFile(song), bytes); // the chosen file itself is never changed
}

// A dropped kept file leaves the store at once; its blocks are freed on a
// thread of its own, done by the time the store goes, and what a stopped
// process left aside goes with the next sweep. Where nothing can be set aside
// (a file where the folder should be) the file is removed on the spot.
void OriginalsStoreTest::discardedFilesGoAtOnceAndAreFreedLater() {
    GameFixture fixture;
    const QString objects = fixture.path(QStringLiteral("data/objects"));
    const QString aside = fixture.path(QStringLiteral("data/discarded"));
    const QString digest = Sha256OfBytes("kept");
    QVERIFY(writeFile(objects + u'/' + digest, "kept"));
    QVERIFY(writeFile(aside + QStringLiteral("/left-by-a-stopped-process"), "left"));
    {
        KeptFiles kept(objects, aside);
        QVERIFY(kept.drop(digest).ok());
        QVERIFY(!QFileInfo::exists(objects + u'/' + digest));
        kept.sweepDiscarded();
    }
    QCOMPARE(filesUnder(fixture.path(QStringLiteral("data"))), QStringList{});

    const QString blocked = fixture.path(QStringLiteral("blocked"));
    QVERIFY(writeFile(objects + u'/' + digest, "kept"));
    QVERIFY(writeFile(blocked, "a file, not a folder"));
    {
        KeptFiles kept(objects, blocked + QStringLiteral("/discarded"));
        QVERIFY(kept.drop(digest).ok());
        QVERIFY(!QFileInfo::exists(objects + u'/' + digest));
    }
    QCOMPARE(filesUnder(fixture.path(QStringLiteral("data"))), QStringList{});
}

// One game, one record, whatever spelling leads to its folder on a volume
// that ignores letter case: the second spelling sees the mark, and a
// replacement through it keeps the game's own bytes as the original, never
// the song the first spelling wrote.
void OriginalsStoreTest::oneGameUnderEverySpelling_data() {
    addCaseIgnoringVolumes();
}

void OriginalsStoreTest::oneGameUnderEverySpelling() {
    QFETCH(QString, volume);
    GAME_VOLUME_OR_SKIP(where, volume);
    SpelledGame game(where.root);
    const QString typed = QStringLiteral("Games/Orvendel");
    const QString other = QStringLiteral("games/ORVENDEL");
    const QString town = QStringLiteral("town.mp3");
    QVERIFY(game.replace(typed, town, QStringLiteral("A")).ok());
    QCOMPARE(game.entry(other, town), QStringLiteral("original=O written=A pending=-"));
    QList<OriginalsStore::KeptTrackNow> tracks;
    QVERIFY(game.settle(other, tracks).ok());
    QCOMPARE(tracks.size(), 1);
    QCOMPARE(tracks[0].holds, TrackHolds::Written);

    QVERIFY(game.replace(other, town, QStringLiteral("B")).ok());
    QCOMPARE(game.entry(typed, town), QStringLiteral("original=O written=B pending=-"));
    QCOMPARE(game.records().size(), 1);
    QVERIFY(game.restore(QStringLiteral("GAMES/orvendel"), town).ok());
    QCOMPARE(game.holds(QStringLiteral("GAMES/orvendel"), town), QStringLiteral("O"));
    QCOMPARE(game.entry(other, town), QStringLiteral("none"));
}

// Records an earlier version made under two spellings of one folder (it
// keyed them by the spelling typed) become one at the next settle under
// any spelling: the versions of the game's own from both, never a song one
// spelling wrote, the newer replacement; the other record goes.
void OriginalsStoreTest::recordsOfAnotherSpellingAreMerged_data() {
    QTest::addColumn<QString>("volume");
    QTest::addColumn<bool>("indexed"); // the index already names both records
#ifdef Q_OS_WIN
    const QStringList volumes{QStringLiteral("here")};
#else
    const QStringList volumes{MountedVolume::nameOf(MountedVolume::Kind::ExFat),
                              MountedVolume::nameOf(MountedVolume::Kind::NtfsIgnoringCase)};
#endif
    for (const QString& volume : volumes)
        for (const bool indexed : {false, true})
            QTest::addRow("%s%s", qPrintable(volume), indexed ? ", indexed" : "")
                << volume << indexed;
}

void OriginalsStoreTest::recordsOfAnotherSpellingAreMerged() {
    QFETCH(QString, volume);
    GAME_VOLUME_OR_SKIP(where, volume);
    SpelledGame game(where.root);
    const QString town = QStringLiteral("town.mp3");
    const QString first = QStringLiteral("Games/Orvendel");
    const QString second = QStringLiteral("games/orvendel");
    // What the earlier version left: through the first spelling town got A,
    // then through the second B, keeping A as "the original".
    const auto oldRecord = [&](const QString& spelling, const QString& original,
                               const QString& written, const QDateTime& at) {
        const QString folder = QFileInfo(game.folder(spelling)).canonicalFilePath();
        const QString key = QString::fromLatin1(
            QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex());
        GameRecord record;
        record.gameFolder = folder;
        KeptTrack kept;
        kept.trackName = town;
        kept.originals << TrackContent{digestOf(original), bytesOf(original).size(), {}};
        kept.lastWrittenSha256 = digestOf(written);
        kept.replacedAt = at;
        record.tracks.insert(town, kept);
        for (const QString& content : {original, written})
            QVERIFY(writeFile(game.store.keptFilePath(digestOf(content)), bytesOf(content)));
        QVERIFY(RecordFile::write(game.store.root() + QStringLiteral("/games/") + key +
                                      QStringLiteral(".json"),
                                  record)
                    .ok());
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    oldRecord(first, QStringLiteral("O"), QStringLiteral("A"), now.addSecs(-60));
    oldRecord(second, QStringLiteral("A"), QStringLiteral("B"), now);
    QVERIFY(writeFile(game.track(first, town), bytesOf(QStringLiteral("B"))));
#ifndef Q_OS_WIN
    // Two records only where the earlier version made them: under spellings
    // that its resolving of links kept apart.
    QVERIFY(QFileInfo(game.folder(first)).canonicalFilePath() !=
            QFileInfo(game.folder(second)).canonicalFilePath());
#endif
    QCOMPARE(game.records().size(), 2);
    QFETCH(bool, indexed);
    if (indexed) {
        // As a later version leaves them: a glance at the index then tells
        // that another spelling is there.
        QCOMPARE(RecordIndex(game.store.root() + QStringLiteral("/games"),
                             game.store.root() + QStringLiteral("/index"))
                     .folders()
                     .size(),
                 2);
    }

    QList<OriginalsStore::KeptTrackNow> tracks;
    QVERIFY(game.settle(QStringLiteral("GAMES/ORVENDEL"), tracks).ok());
    QCOMPARE(game.records().size(), 1);
    QCOMPARE(tracks.size(), 1);
    QCOMPARE(tracks[0].holds, TrackHolds::Written);
    for (const QString& spelling : {first, second})
        QCOMPARE(game.entry(spelling, town), QStringLiteral("original=O written=B pending=-"));
    // A was only ever a song: nothing names it now, and it goes.
    QVERIFY(!QFileInfo::exists(game.store.keptFilePath(digestOf(QStringLiteral("A")))));
    QVERIFY(game.restore(second, town).ok());
    QCOMPARE(game.holds(second, town), QStringLiteral("O"));
}

// Where letter case tells folders apart, two folders differing only in it
// are two games, each with a record of its own.
void OriginalsStoreTest::gamesDifferingInCaseOnlyStayTwo() {
    GAME_VOLUME_OR_SKIP(where, QStringLiteral("here"));
    SpelledGame game(where.root);
    SpelledGame twin(where.root); // its store is its own; the folders are the point
    const QString lower = QStringLiteral("games/orvendel");
    if (QFileInfo::exists(game.folder(lower)))
        QSKIP("this system's folders ignore letter case");
    QVERIFY(writeFile(game.folder(lower) + QStringLiteral("soul.exe"), "MZ"));
    QVERIFY(writeFile(game.track(lower, QStringLiteral("town.mp3")), bytesOf(QStringLiteral("N"))));
    QVERIFY(game.replace(QStringLiteral("Games/Orvendel"), QStringLiteral("town.mp3"),
                         QStringLiteral("A"))
                .ok());
    QVERIFY(game.replace(lower, QStringLiteral("town.mp3"), QStringLiteral("B")).ok());
    QList<OriginalsStore::KeptTrackNow> tracks;
    QVERIFY(game.settle(lower, tracks).ok());
    QCOMPARE(game.records().size(), 2);
    QCOMPARE(game.entry(QStringLiteral("Games/Orvendel"), QStringLiteral("town.mp3")),
             QStringLiteral("original=O written=A pending=-"));
    QCOMPARE(game.entry(lower, QStringLiteral("town.mp3")),
             QStringLiteral("original=N written=B pending=-"));
}

// exFAT through exfat-fuse has no change time of its own: a tag editor that
// writes a replaced track in place, keeping its size, and puts the file time
// back leaves the identity as it was. Restoring or replacing again still
// finds the edit by its bytes, and keeps it before writing over it.
void OriginalsStoreTest::anEditKeepingSizeAndTimeIsNeverWrittenOver() {
    GAME_VOLUME_OR_SKIP(where, MountedVolume::nameOf(MountedVolume::Kind::ExFat));
    SpelledGame game(where.root);
    const QString at = QStringLiteral("Games/Orvendel");
    const QString town = QStringLiteral("town.mp3");
    QVERIFY(game.replace(at, town, QStringLiteral("A")).ok());
    const QString track = game.track(at, town);
    const FileIdentity written = IdentityOf(track);
    QVERIFY(rewriteKeepingTime(track, editedBytesOf(QStringLiteral("A"))));
    // The scene this is about: nothing but the bytes tells the edit.
    QVERIFY(IdentityOf(track) == written);

    QCOMPARE(game.restore(at, town).failure, Failure::TrackChanged);
    QCOMPARE(game.holds(at, town), QStringLiteral("A*"));
    QVERIFY(game.replace(at, town, QStringLiteral("B")).ok());
    QCOMPARE(game.entry(at, town), QStringLiteral("original=O+A* written=B pending=-"));
    // The edit is the newest version Tessaroon did not write, as an update
    // would be: a restore puts it back, the game's first stays kept.
    QVERIFY(game.restore(at, town).ok());
    QCOMPARE(game.holds(at, town), QStringLiteral("A*"));
    QCOMPARE(game.entry(at, town), QStringLiteral("original=O written=- pending=-"));
}

// An updater that deletes town.mp3 and writes TOWN.mp3 wrote the same track,
// as the game's own system sees it: the mark, the restore and the record's
// one entry follow the name as the folder now spells it.
void OriginalsStoreTest::aTrackRenamedInLetterCaseKeepsItsEntry_data() {
    QTest::addColumn<QString>("volume");
    QTest::newRow("this system's folders") << QStringLiteral("here");
#ifndef Q_OS_WIN
    QTest::newRow("exFAT") << MountedVolume::nameOf(MountedVolume::Kind::ExFat);
#endif
}

void OriginalsStoreTest::aTrackRenamedInLetterCaseKeepsItsEntry() {
    QFETCH(QString, volume);
    GAME_VOLUME_OR_SKIP(where, volume);
    SpelledGame game(where.root);
    const QString at = QStringLiteral("Games/Orvendel");
    QVERIFY(game.replace(at, QStringLiteral("town.mp3"), QStringLiteral("A")).ok());
    QVERIFY(QFile::remove(game.track(at, QStringLiteral("town.mp3"))));
    QVERIFY(writeFile(game.track(at, QStringLiteral("TOWN.mp3")), bytesOf(QStringLiteral("A"))));

    QList<OriginalsStore::KeptTrackNow> tracks;
    QVERIFY(game.settle(at, tracks).ok());
    QCOMPARE(tracks.size(), 1);
    QCOMPARE(tracks[0].trackName, QStringLiteral("TOWN.mp3"));
    QCOMPARE(tracks[0].holds, TrackHolds::Written);
    const QList<KeptTrack> kept = KeptTracksOf(game.store, game.folder(at));
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept[0].trackName, QStringLiteral("TOWN.mp3"));
    QVERIFY(game.restore(at, QStringLiteral("TOWN.mp3")).ok());
    QCOMPARE(game.holds(at, QStringLiteral("TOWN.mp3")), QStringLiteral("O"));
}

// FAT through fusefat keeps no owner or mode: its chown and chmod answer
// ENOSYS, which costs a replacement nothing.
void OriginalsStoreTest::aVolumeKeepingNoOwnersTakesReplacements() {
    GAME_VOLUME_OR_SKIP(where, MountedVolume::nameOf(MountedVolume::Kind::Fat));
    SpelledGame game(where.root);
    const QString at = QStringLiteral("Games/Orvendel");
    const Result replaced = game.replace(at, QStringLiteral("town.mp3"), QStringLiteral("A"));
    QVERIFY2(replaced.ok(), qPrintable(replaced.detail));
    QCOMPARE(game.holds(at, QStringLiteral("town.mp3")), QStringLiteral("A"));
    QVERIFY(game.restore(at, QStringLiteral("town.mp3")).ok());
    QCOMPARE(game.holds(at, QStringLiteral("town.mp3")), QStringLiteral("O"));
}

// The track holds the song, but the record could not say so (here: it is a
// link for a moment, which a record never may be): no success. The pending
// digest the record holds lets a later settle know the track as ours.
void OriginalsStoreTest::aReplacementTheRecordCannotTellIsNoSuccess() {
    StoreScene scene;
    QVERIFY(scene.run(QStringLiteral("g1/battle replace A")).ok());
    const QStringList records = filesUnder(scene.store.root() + QStringLiteral("/games"));
    QCOMPARE(records.size(), 1);
    const QString record = records[0];
    const QString aside = record + QStringLiteral(".aside");
    struct SwappingCopier final : FileCopyService {
        SafeFileCopier real;
        std::function<void()> afterCopy;
        Result copyReplacing(const QString& source, const QString& target,
                             const CopyProgressRoutine& progress, const BytePatches& patches,
                             const CommitCheck& beforeCommit) override {
            Result copied = real.copyReplacing(source, target, progress, patches, beforeCommit);
            if (copied.ok())
                afterCopy();
            return copied;
        }
        Result linkReplacing(const QString& text, const QString& target) override {
            return real.linkReplacing(text, target);
        }
    } copier;
    bool swapped = false;
    copier.afterCopy = [&] {
        swapped = QFile::rename(record, aside) && makeSymbolicLink(aside, record).isEmpty();
    };
    AnyAudio anyAudio;
    TrackOperations operations(copier, anyAudio, scene.store);
    JobProgress job;
    const QString song = scene.fixture.song(QStringLiteral("B.mp3"), bytesOf(QStringLiteral("B")));
    const Result replaced = operations.replace({scene.gameOf(QStringLiteral("g1/battle")),
                                                scene.fixture.music(QStringLiteral("g1")),
                                                QStringLiteral("battle.mp3")},
                                               song, job);
    if (!swapped)
        QSKIP("this system makes no symbolic links");
    QCOMPARE(replaced.failure, Failure::RecordNotUpdated);
    QCOMPARE(replaced.cause, Failure::RecordDamaged);
    QCOMPARE(readFile(scene.trackOf(QStringLiteral("g1/battle"))), bytesOf(QStringLiteral("B")));

    QVERIFY(QFile::remove(record));
    QVERIFY(QFile::rename(aside, record));
    QVERIFY(scene.run(QStringLiteral("g1/battle settle")).ok());
    QCOMPARE(scene.entry(QStringLiteral("g1/battle")),
             QStringLiteral("original=O written=B pending=-"));
}

// A power cut (or a file system) that loses a record after the track took
// the song leaves the kept original with nothing naming it but the intent
// written before the record: settling another game sweeps nothing it names,
// and settling this one takes the entry in again, to be restored.
void OriginalsStoreTest::aLostRecordIsFoundAgainByItsIntent() {
    StoreScene scene;
    QVERIFY(scene.run(QStringLiteral("g2/battle replace B")).ok());
    const QString game = scene.fixture.game(QStringLiteral("g1"));
    // N, which no other record names: the game's own version here.
    QVERIFY(writeIntent(scene.store, game, QStringLiteral("battle.mp3"), QStringLiteral("N"),
                        QStringLiteral("A"))
                .ok());
    // The original kept a while ago, the track holding the song, no record.
    QVERIFY(scene.run(QStringLiteral("g1/battle orphan N")).ok());
    QVERIFY(writeFile(scene.trackOf(QStringLiteral("g1/battle")), bytesOf(QStringLiteral("A"))));

    QVERIFY(scene.run(QStringLiteral("g2/battle settle")).ok());
    QVERIFY(QFileInfo::exists(scene.store.keptFilePath(digestOf(QStringLiteral("N")))));
    QVERIFY(scene.run(QStringLiteral("g1/battle settle")).ok());
    QCOMPARE(scene.entry(QStringLiteral("g1/battle")),
             QStringLiteral("original=N written=A pending=-"));
    QCOMPARE(filesUnder(scene.store.root() + QStringLiteral("/intents")), QStringList{});
    JobProgress job;
    TrackOperations::Restored how = TrackOperations::Restored::NothingKept;
    AnyAudio anyAudio;
    TrackOperations operations(scene.copier, anyAudio, scene.store);
    QVERIFY(operations
                .restore(
                    {game, scene.fixture.music(QStringLiteral("g1")), QStringLiteral("battle.mp3")},
                    job, how)
                .ok());
    QCOMPARE(readFile(scene.trackOf(QStringLiteral("g1/battle"))), bytesOf(QStringLiteral("N")));
}

// A restore in a batch that was stopped before its record was written left
// an intent saying the entry went: the next settle removes the entry where
// the record still holds it as it was, and not one written since.
void OriginalsStoreTest::aRemovalIntentRemovesOnlyTheEntryItSaw() {
    StoreScene scene;
    QVERIFY(scene.run(QStringLiteral("g1/battle replace A")).ok());
    QVERIFY(scene.run(QStringLiteral("g1/calm replace B")).ok());
    const QString game = scene.fixture.game(QStringLiteral("g1"));
    std::optional<KeptTrack> battle;
    std::optional<KeptTrack> calm;
    QVERIFY(scene.store.keptTrack(game, QStringLiteral("battle.mp3"), battle).ok() && battle);
    QVERIFY(scene.store.keptTrack(game, QStringLiteral("calm.mp3"), calm).ok() && calm);
    // calm.mp3 is replaced again since: its removal intent is older than
    // its entry. battle.mp3 was restored.
    QVERIFY(scene.run(QStringLiteral("g1/calm replace C")).ok());
    QVERIFY(writeFile(scene.trackOf(QStringLiteral("g1/battle")), bytesOf(QStringLiteral("O"))));
    IntentJournal journal(scene.store.root() + QStringLiteral("/intents"));
    QVERIFY(writeRemovalIntent(journal, game, *battle).ok());
    QVERIFY(writeRemovalIntent(journal, game, *calm).ok());

    QVERIFY(scene.run(QStringLiteral("g1/battle settle")).ok());
    QCOMPARE(scene.entry(QStringLiteral("g1/battle")), QStringLiteral("none"));
    QCOMPARE(scene.entry(QStringLiteral("g1/calm")),
             QStringLiteral("original=O written=C pending=-"));
    QCOMPARE(filesUnder(scene.store.root() + QStringLiteral("/intents")), QStringList{});
}

QTEST_GUILESS_MAIN(OriginalsStoreTest)
#include "test_originals_store.moc"
