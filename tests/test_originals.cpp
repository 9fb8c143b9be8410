// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/BackgroundJob.h"
#include "core/FileDigest.h"
#include "core/TrackOperations.h"
#include "platform/SafeFileCopier.h"
#include "session/MusicPacks.h"
#include "session/Texts.h"
#include "support/StoreQueries.h"
#include "support/TestWindow.h"
#include "workflow/TrackReapplying.h"
#include "workflow/TrackRestoring.h"
#include "workflow/TrackWork.h"

#include "app/Mp3ListView.h"
#include "app/TrackPoolDialog.h"
#include "core/Loudness.h"
#include "support/EncodedSignal.h"

#include <QAction>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStorageInfo>
#include <QThread>
#include <QTreeWidget>
#include <QtTest>

namespace {
// Games with a music folder each, songs to put in, and a window whose
// originals store lives in a folder of its own.
// The real copier, which holds a copy back while the gate is shut (for at
// most ten seconds), saying it waits.
class GatedCopier final : public FileCopyService {
public:
    std::atomic<bool> open{true};
    std::atomic<bool> waiting{false};
    // Shut again behind each copy let through, so the next one waits too.
    std::atomic<bool> closeBehind{false};
    // How many copies have come to the gate shut.
    std::atomic<int> arrivals{0};
    Result copyReplacing(const QString& source, const QString& target,
                         const CopyProgressRoutine& progress, const BytePatches& patches = {},
                         const CommitCheck& beforeCommit = {}) override {
        if (!open)
            ++arrivals;
        waiting = !open;
        for (int i = 0; i < 2000 && !open; ++i)
            QThread::msleep(5);
        waiting = false;
        if (closeBehind)
            open = false;
        return m_real.copyReplacing(source, target, progress, patches, beforeCommit);
    }
    Result linkReplacing(const QString& text, const QString& target) override {
        return m_real.linkReplacing(text, target);
    }

private:
    SafeFileCopier m_real;
};

class Scene : public GameFixture {
public:
    GatedCopier gate;
    TestWindow test{gate};

    QString track(const char* gameName = "orvendel", const char* name = "battle.mp3") const {
        return GameFixture::track(QString::fromUtf8(name), QString::fromUtf8(gameName));
    }
    // The game's update writing the track, once the window has finished
    // reading tracks for their loudness in the background: on Windows a track
    // being read cannot always be written, by an update as by this test.
    bool updateTrack(const QByteArray& bytes) {
        return QTest::qWaitFor([this] { return !test.window.measuringLoudness(); }, 20000) &&
               writeFile(track(), bytes);
    }
    QString makeGame(const char* name = "orvendel", const QByteArray& battle = kOriginalTrack) {
        return GameFixture::makeGame(QString::fromUtf8(name),
                                     {{QStringLiteral("battle.mp3"), battle},
                                      {QStringLiteral("calm.mp3"), "calm " + battle}});
    }
    // Accepts `gameName` in the window as the user would, and picks `trackName`.
    void open(const char* gameName = "orvendel", const char* trackName = "battle.mp3") {
        test.ui.folderAnswers << game(QString::fromUtf8(gameName));
        ChooseGameFolder(test.context());
        test.tracks()->setCurrentText(QString::fromUtf8(trackName));
    }
    void replaceWith(const QString& source) {
        test.mp3List()->clear();
        test.window.setMp3RowText(test.window.appendMp3Row(), source);
        test.chooseRow(0);
        ReplaceTrack(test.context());
    }
    QString lastMessage() const {
        return test.ui.messages.empty() ? QString() : test.ui.messages.back().text;
    }
    // Every message shown so far, for a failure to say what came before.
    QByteArray allMessages() const {
        QStringList texts;
        for (const auto& message : test.ui.messages)
            texts << message.text;
        return texts.join(QStringLiteral(" | ")).toUtf8();
    }
    // What the store holds, less the mark of when it last looked for kept
    // files nobody names.
    QStringList storeFiles() const {
        QStringList files = filesUnder(test.originals.root());
        files.removeAll(test.originals.root() + QStringLiteral("/swept"));
        return files;
    }
};
} // namespace

class OriginalsTest : public QObject {
    Q_OBJECT

private slots:
    void replaceThenRestoreBringsBackTheOriginal();
    void replaceTwiceThenRestoreBringsBackTheFirstOriginal();
    void gameUpdateBetweenReplacementsBecomesTheOriginal();
    void restoreAfterGameUpdateLeavesTheUpdate();
    void gamesAreKeptApart();
    void damagedKeptFileIsNeverWritten();
    void unwritableDataFolderRefusesTheReplacement();
    void damagedRecordIsToldOncePerFolder();
    void forgetAsksThenDropsTheOriginals();
    void overwrittenReplacementIsMarkedToldAndReapplied();
    void musicPackIsSavedAndAppliedFromTheTrackMenu();
    void aPackForAnotherVersionAsksWhatToDo_data();
    void aPackForAnotherVersionAsksWhatToDo();
    void aPacksCoverIsShownWithTheQuestion();
    void killedWhileKeepingLeavesNoHalfOriginal_data();
    void killedWhileKeepingLeavesNoHalfOriginal();
    void linkedTrackIsRestoredAsTheLink();
    void menuEntriesAndMarksFollowReplacements();
    void aTrackPoolIsFilledAndShuffledFromTheTrackMenu();
    void aReplacementMarksItsOwnTrackAnew();
    void theAcceptedGameIsLookedUpOnce();
    void defaultStoreIsInTheDataFolder();
    void loudnessIsShownAndMatchedInTheWindow();
    void tracksAreNotReadWhileOneIsWritten();
};

void OriginalsTest::replaceThenRestoreBringsBackTheOriginal() {
    Scene scene;
    scene.makeGame();
    scene.open();
    const QStringList listing = scene.musicFolder();
    scene.replaceWith(scene.song('a'));
    QVERIFY2(scene.lastMessage() == QStringLiteral("替换成功"), scene.allMessages());
    QCOMPARE(readFile(scene.track()), mp3Bytes(20000, 'a'));
    QCOMPARE(scene.musicFolder(), listing);

    // The record: one entry naming the original's digest and size.
    const std::optional<KeptTrack> kept =
        KeptTrackOf(scene.test.originals, scene.game(), QStringLiteral("battle.mp3"));
    QVERIFY(kept);
    QCOMPARE(kept->newest().sha256, Sha256OfBytes(kOriginalTrack));
    QCOMPARE(kept->newest().size, kOriginalTrack.size());
    QCOMPARE(kept->lastWrittenSha256, Sha256OfBytes(mp3Bytes(20000, 'a')));
    QVERIFY(kept->pendingSha256.isEmpty());
    QVERIFY(kept->replacedAt.isValid());
    QCOMPARE(readFile(scene.test.originals.keptFilePath(kept->newest().sha256)), kOriginalTrack);

    RestoreChosenTrack(scene.test.context());
    QVERIFY2(scene.lastMessage() == QStringLiteral("已还原原始音乐"), scene.allMessages());
    QCOMPARE(scene.test.ui.messages.back().flags, 0);
    QCOMPARE(scene.test.ui.messages.back().title, QStringLiteral("提示"));
    QCOMPARE(readFile(scene.track()), kOriginalTrack);
    QCOMPARE(scene.musicFolder(), listing);
    QVERIFY(KeptTracksOf(scene.test.originals, scene.game()).isEmpty());
    // Kept files the restore let go of are set aside at once and freed on a
    // thread of the store's own, which a loaded machine may run a moment later.
    QTRY_COMPARE_WITH_TIMEOUT(scene.storeFiles(), QStringList(), 10000);
}

// The second replacement finds song 'a' in the track. Those bytes are the program's own and must
// not be kept as an original, or the restore would bring back 'a' instead of the game's music.
void OriginalsTest::replaceTwiceThenRestoreBringsBackTheFirstOriginal() {
    Scene scene;
    scene.makeGame();
    scene.open();
    scene.replaceWith(scene.song('a'));
    scene.replaceWith(scene.song('b'));
    QVERIFY2(scene.lastMessage() == QStringLiteral("替换成功"), scene.allMessages());
    QCOMPARE(readFile(scene.track()), mp3Bytes(20000, 'b'));
    RestoreChosenTrack(scene.test.context());
    QVERIFY2(scene.lastMessage() == QStringLiteral("已还原原始音乐"), scene.allMessages());
    QCOMPARE(readFile(scene.track()), kOriginalTrack);
}

// Bytes the program did not write count as the game's own. So when an update comes between two
// replacements, the patched track is kept as a further original beside the first.
void OriginalsTest::gameUpdateBetweenReplacementsBecomesTheOriginal() {
    Scene scene;
    scene.makeGame();
    scene.open();
    scene.replaceWith(scene.song('a'));
    // Worked out from the digest, so the path can be checked before and after without asking the
    // record.
    const QString firstOriginal = scene.test.originals.keptFilePath(Sha256OfBytes(kOriginalTrack));
    QVERIFY(QFile::exists(firstOriginal));
    const QByteArray patched = "battle music, patched by the game";
    QVERIFY(scene.updateTrack(patched));
    scene.replaceWith(scene.song('b'));
    QVERIFY2(scene.lastMessage() == QStringLiteral("替换成功"), scene.allMessages());
    // Both versions of the game's own are kept; a restore gives the newest.
    QVERIFY(QFile::exists(firstOriginal));
    const QString patchedKept = scene.test.originals.keptFilePath(Sha256OfBytes(patched));
    QCOMPARE(readFile(patchedKept), patched);
    // The track holds song 'b', just as it was last written, so the restore needs no question and
    // takes the newest original, the patched one.
    RestoreChosenTrack(scene.test.context());
    QVERIFY2(scene.lastMessage() == QStringLiteral("已还原原始音乐"), scene.allMessages());
    QCOMPARE(readFile(scene.track()), patched);
    // The bytes written back leave the store; the older version stays until
    // the user forgets the track.
    QVERIFY(!QFile::exists(patchedKept));
    QVERIFY(QFile::exists(firstOriginal));
    // The restore used up the patched version alone. Forgetting clears what is left, after which
    // the game has no record in the store.
    ForgetChosenTrack(scene.test.context());
    QVERIFY(!QFile::exists(firstOriginal));
    QVERIFY(KeptTracksOf(scene.test.originals, scene.game()).isEmpty());
}

void OriginalsTest::restoreAfterGameUpdateLeavesTheUpdate() {
    Scene scene;
    scene.makeGame();
    scene.open();
    scene.replaceWith(scene.song('a'));
    const QByteArray patched = "battle music, patched by the game";
    QVERIFY(scene.updateTrack(patched));
    // Messages up to here belong to the replacement; the loop below looks only at those that come
    // after this count.
    const size_t told = scene.test.ui.messages.size();
    // The track changed after the replacement (an update, or another program):
    // the window asks before writing over it, and keeping it is the default.
    scene.test.ui.confirmAnswer = false;
    RestoreChosenTrack(scene.test.context());
    QCOMPARE(scene.test.ui.confirmations.size(), 1);
    QVERIFY(scene.test.ui.confirmations[0].contains(QStringLiteral("battle.mp3")));
    QVERIFY(scene.test.ui.confirmations[0].contains(QStringLiteral("游戏更新")));
    // With the answer no, nothing shown afterwards may mention restoring, since nothing was
    // restored.
    for (size_t i = told; i < scene.test.ui.messages.size(); ++i)
        QVERIFY(!scene.test.ui.messages[i].text.contains(QStringLiteral("还原")));
    QCOMPARE(readFile(scene.track()), patched);
    // Declining costs nothing: the original is still in the store, whole, and can be restored
    // later.
    const QString original = scene.test.originals.keptFilePath(Sha256OfBytes(kOriginalTrack));
    QCOMPARE(readFile(original), kOriginalTrack);

    // Told to write over it: the present version is kept first.
    scene.test.ui.confirmAnswer = true;
    RestoreChosenTrack(scene.test.context());
    QVERIFY2(scene.lastMessage() == QStringLiteral("已还原原始音乐"), scene.allMessages());
    QCOMPARE(readFile(scene.track()), kOriginalTrack);
    // The two versions have changed places. The original went back to the game and left the store,
    // and the patched track took its place there, so writing over it did not lose it.
    const std::optional<KeptTrack> kept =
        KeptTrackOf(scene.test.originals, scene.game(), QStringLiteral("battle.mp3"));
    QVERIFY(kept);
    QCOMPARE(kept->originals.size(), 1);
    QCOMPARE(readFile(scene.test.originals.keptFilePath(kept->newest().sha256)), patched);
    QVERIFY(!kept->hasReplacement());
    // Nothing of Tessaroon's is there to restore; the kept version can be
    // forgotten.
    QVERIFY(!CanRestoreChosenTrack(scene.test.context()));
    QVERIFY(!CanRestoreAnyTrack(scene.test.context()));
    QVERIFY(CanForgetChosenTrack(scene.test.context()));
}

// Two games with tracks of the same names and one store. Restoring all must stop at the game open
// in the window.
void OriginalsTest::gamesAreKeptApart() {
    Scene scene;
    scene.makeGame("orvendel");
    // Different bytes from the first game, so a mix-up between the two would show in the content.
    scene.makeGame("orvendel-copy", "the copy's own battle music");
    scene.open("orvendel-copy");
    scene.replaceWith(scene.song('c'));
    scene.open("orvendel", "battle.mp3");
    scene.replaceWith(scene.song('a'));
    scene.test.tracks()->setCurrentText(QStringLiteral("calm.mp3"));
    scene.replaceWith(scene.song('b'));
    QCOMPARE(KeptTracksOf(scene.test.originals, scene.game("orvendel")).size(), 2);

    RestoreAllTracks(scene.test.context());
    QVERIFY2(scene.lastMessage() == QStringLiteral("已还原原始音乐"), scene.allMessages());
    QCOMPARE(readFile(scene.track("orvendel")), kOriginalTrack);
    QCOMPARE(readFile(scene.track("orvendel", "calm.mp3")), "calm " + kOriginalTrack);
    // The other game still has song 'c' and its one record: the restore neither wrote there nor
    // forgot anything.
    QCOMPARE(readFile(scene.track("orvendel-copy")), mp3Bytes(20000, 'c'));
    QCOMPARE(KeptTracksOf(scene.test.originals, scene.game("orvendel-copy")).size(), 1);
}

// A kept file is checked against its digest before it goes back. When it does not match, the track
// keeps its replacement, which at least plays.
void OriginalsTest::damagedKeptFileIsNeverWritten() {
    Scene scene;
    scene.makeGame();
    scene.open();
    scene.replaceWith(scene.song('a'));
    const QString kept = scene.test.originals.keptFilePath(Sha256OfBytes(kOriginalTrack));
    QByteArray damaged = readFile(kept);
    // Flips a single bit of the fourth byte. The length stays the same, so nothing short of
    // reading the content can notice.
    damaged[3] = char(damaged[3] ^ 0x01);
    QVERIFY(writeFile(kept, damaged));

    RestoreChosenTrack(scene.test.context());
    QVERIFY2(scene.lastMessage().startsWith(QStringLiteral("还原失败：")),
             qPrintable(scene.lastMessage()));
    QCOMPARE(scene.test.ui.messages.back().flags, 16);
    QCOMPARE(scene.test.ui.messages.back().title, QStringLiteral("出错了兄弟"));
    QCOMPARE(readFile(scene.track()), mp3Bytes(20000, 'a'));
    // The record stays after the failed restore, so the failure does not also lose what is known
    // about the track.
    QVERIFY(KeptTrackOf(scene.test.originals, scene.game(), QStringLiteral("battle.mp3")));
}

// The original has to be in the store before the track is written. Where it cannot be kept, the
// replacement is refused and the track left alone, since it could not be undone.
void OriginalsTest::unwritableDataFolderRefusesTheReplacement() {
    Scene scene;
    scene.makeGame();
    // A file stands where the store's folder should be.
    QVERIFY(writeFile(scene.test.originals.root(), "in the way"));
    scene.open();
    const QStringList listing = scene.musicFolder();
    scene.replaceWith(scene.song('a'));
    QVERIFY2(scene.lastMessage().startsWith(QStringLiteral("替换失败：")),
             qPrintable(scene.lastMessage()));
    QVERIFY(scene.lastMessage().contains(QStringLiteral("保存原始音乐")));
    QCOMPARE(scene.test.ui.messages.back().flags, 16);
    QCOMPARE(scene.test.ui.messages.back().title, QStringLiteral("出错了兄弟"));
    QCOMPARE(readFile(scene.track()), kOriginalTrack);
    // The same listing as before shows that the refusal also left no half-made file beside the
    // tracks.
    QCOMPARE(scene.musicFolder(), listing);
}

// A record that cannot be read is reported with its path, once for the folder, and the tracks are
// shown without marks instead of with guessed ones.
void OriginalsTest::damagedRecordIsToldOncePerFolder() {
    Scene scene;
    scene.makeGame();
    scene.open();
    scene.replaceWith(scene.song('a'));
    // One game with a replacement has one record file, so records[0] is the one to spoil.
    const QStringList records = filesUnder(scene.test.originals.root() + QStringLiteral("/games"));
    QCOMPARE(records.size(), 1);
    // JSON cut off in the middle, as a write that did not finish would leave it.
    writeFile(records[0], "{\"tracks\": [");
    const size_t before = scene.test.ui.messages.size();
    scene.open();
    QCOMPARE(scene.test.ui.messages.size(), before + 1);
    QVERIFY2(scene.lastMessage().contains(QStringLiteral("原始音乐的记录已损坏")) &&
                 scene.lastMessage().contains(QDir::toNativeSeparators(records[0])),
             qPrintable(scene.lastMessage()));
    QCOMPARE(scene.test.ui.messages.back().flags, 16);
    QVERIFY(scene.test.tracks()->itemData(0, Qt::DecorationRole).isNull()); // no false mark
    scene.open();
    QCOMPARE(scene.test.ui.messages.size(), before + 1); // once for this folder
}

// Forgetting cannot be undone, so it asks first. Both answers are tried in turn: no leaves the
// record standing, yes drops the kept files and leaves the track as it sounds now.
void OriginalsTest::forgetAsksThenDropsTheOriginals() {
    Scene scene;
    scene.makeGame();
    scene.open();
    scene.replaceWith(scene.song('a'));
    scene.test.ui.confirmAnswer = false;
    ForgetChosenTrack(scene.test.context());
    QCOMPARE(scene.test.ui.confirmations.size(), 1);
    QVERIFY(scene.test.ui.confirmations[0].contains(QStringLiteral("battle.mp3")));
    QVERIFY(KeptTrackOf(scene.test.originals, scene.game(), QStringLiteral("battle.mp3")));

    scene.test.ui.confirmAnswer = true;
    ForgetChosenTrack(scene.test.context());
    QCOMPARE(scene.lastMessage(), QStringLiteral("已丢弃保存的原始音乐。"));
    QVERIFY(!KeptTrackOf(scene.test.originals, scene.game(), QStringLiteral("battle.mp3")));
    QCOMPARE(readFile(scene.track()), mp3Bytes(20000, 'a')); // the track stays as it is
    // The kept file has to go along with the record, or the store would go on holding music nobody
    // can reach.
    QCOMPARE(filesUnder(scene.test.originals.root() + QStringLiteral("/objects")), QStringList{});
}

// An update has written over a replacement: the user is told once, the track is marked, and the
// menu entry puts the replacement back from what the store holds.
void OriginalsTest::overwrittenReplacementIsMarkedToldAndReapplied() {
    Scene scene;
    scene.makeGame();
    scene.open();
    const QString song = scene.song('a');
    scene.replaceWith(song);
    writeFile(scene.track(), "battle music, put back by a game update");
    // With the user's file gone, the bytes found in the track at the end can only have come from
    // the program's own copy.
    QVERIFY(QFile::remove(song)); // not needed to put the replacement back

    const size_t before = scene.test.ui.messages.size();
    scene.open();
    QCOMPARE(scene.test.ui.messages.size(), before + 1);
    QCOMPARE(scene.lastMessage(), QStringLiteral("有1首替换过的音乐被游戏更新或别的程序覆盖了。"
                                                 "在“请选择要替换的音乐”上单击右键可以重新替换。"));
    QCOMPARE(scene.test.ui.messages.back().flags, 0);
    QCOMPARE(scene.test.ui.messages.back().title, QStringLiteral("提示"));
    // Row 0 is battle.mp3. Its tooltip now speaks of an overwritten replacement, and changes back
    // to the ordinary text once the replacement is in place again.
    QCOMPARE(scene.test.tracks()->itemData(0, Qt::ToolTipRole).toString(),
             QStringLiteral("替换被游戏更新或别的程序覆盖了，右键可重新替换"));
    scene.open();
    QCOMPARE(scene.test.ui.messages.size(), before + 1); // once per folder and run

    QMenu* menu = scene.test.window.trackMenu();
    QAction* reapply = menu->findChild<QAction*>(QStringLiteral("reapplyAction"));
    QVERIFY(reapply && reapply->isEnabled());
    reapply->trigger();
    QVERIFY2(scene.lastMessage() == QStringLiteral("替换成功"), scene.allMessages());
    QCOMPARE(readFile(scene.track()), mp3Bytes(20000, 'a'));
    QCOMPARE(scene.test.tracks()->itemData(0, Qt::ToolTipRole).toString(),
             QStringLiteral("已替换，右键可还原"));
    // Fetched through trackMenu() again because the states of the entries are brought up to date
    // there. With the replacement back, there is nothing left to reapply.
    QVERIFY(!scene.test.window.trackMenu()
                 ->findChild<QAction*>(QStringLiteral("reapplyAction"))
                 ->isEnabled());
}

// Saved from one game's track menu, applied from another's after the
// question, with the note's 取消 in between: the tracks follow, and the
// messages say what happened.
void OriginalsTest::musicPackIsSavedAndAppliedFromTheTrackMenu() {
    Scene scene;
    scene.makeGame();
    scene.makeGame("other");
    const auto action = [&scene](const char* name) {
        QAction* found =
            scene.test.window.trackMenu()->findChild<QAction*>(QString::fromLatin1(name));
        return found && found->isEnabled() ? found : nullptr;
    };
    scene.open();
    // Nothing replaced yet: nothing to save.
    QVERIFY(!action("savePackAction"));
    scene.replaceWith(scene.song('a'));
    scene.open("orvendel", "calm.mp3");
    scene.replaceWith(scene.song('b'));

    // Typed without its ending, the pack still is a .zip file.
    const QString pack = scene.path(QStringLiteral("packs/夜曲"));
    QVERIFY(QDir().mkpath(scene.path(QStringLiteral("packs"))));
    scene.test.ui.fileAnswers << pack;
    // Asked what the pack says of itself: its name from the file's, the
    // rest as the user writes it, remembered for the next pack.
    scene.test.ui.textsAnswer =
        QStringList{QStringLiteral("夜曲"), QStringLiteral(" 作者甲 "), QStringLiteral("1.0")};
    QVERIFY(action("savePackAction"));
    action("savePackAction")->trigger();
    QCOMPARE(scene.test.ui.textsShown.back(),
             (QStringList{QStringLiteral("夜曲"), QString(), QString()}));
    QCOMPARE(scene.test.preferences.author, QStringLiteral("作者甲"));
    QCOMPARE(scene.test.preferences.version, QStringLiteral("1.0"));
    QVERIFY2(scene.lastMessage() ==
                 Texts::packSaved(pack + QStringLiteral(".zip"), PackSaved{2, {}}),
             scene.allMessages());

    scene.open("other");
    // 取消 while the first track is written: it is finished, the second is
    // left. The note is answered on the window's thread between two turns;
    // the copy waits for the turn after, so the order is always the same.
    scene.test.ui.fileAnswers << pack + QStringLiteral(".zip");
    int cancelledAt = 0;
    scene.test.ui.onEvents = [&](int turn) {
        if (cancelledAt == 0 && scene.gate.waiting) {
            cancelledAt = turn;
            scene.test.ui.cancelWorkNoteAtTurn = turn;
        } else if (cancelledAt > 0 && turn > cancelledAt) {
            scene.gate.open = true;
        }
    };
    scene.gate.open = false;
    QVERIFY(action("applyPackAction"));
    action("applyPackAction")->trigger();
    scene.test.ui.onEvents = {};
    scene.gate.open = true;
    QCOMPARE(
        scene.test.ui.confirmations.back(),
        QStringLiteral("将用音乐包“夜曲”替换这个游戏的 2 首音乐。\n作者：作者甲，版本：1.0\n") +
            Texts::kPackUndoLater);
    QVERIFY2(scene.lastMessage() ==
                 QStringLiteral("已替换 1 首音乐。\n替换了：battle.mp3\n跳过了 1 首：\n") +
                     QStringLiteral("calm.mp3：停下了，这首音乐没有改动。\n") + Texts::kPackUndo,
             scene.allMessages());
    QCOMPARE(scene.test.ui.messages.back().flags, int(MessageKind::Notice));
    QVERIFY(!scene.test.ui.workNoteOpen);
    QCOMPARE(readFile(scene.track("other")), mp3Bytes(20000, 'a'));
    QCOMPARE(readFile(scene.track("other", "calm.mp3")), "calm " + kOriginalTrack);

    scene.test.ui.cancelWorkNoteAtTurn = 0;
    scene.test.ui.fileAnswers << pack + QStringLiteral(".zip");
    // Each copy held at the gate for two turns: the note, read on the
    // second, says which song is under way.
    QStringList seen;
    int held = 0;  // the arrival at the gate the turns count for
    int turns = 0; // the turns it has been held
    scene.test.ui.onEvents = [&](int) {
        if (!scene.gate.waiting || scene.gate.open)
            return;
        if (scene.gate.arrivals != held) {
            held = scene.gate.arrivals;
            turns = 0;
        }
        if (++turns == 2) {
            seen << scene.test.ui.workNotes.back();
            scene.gate.open = true;
        }
    };
    scene.gate.closeBehind = true;
    scene.gate.open = false;
    action("applyPackAction")->trigger();
    scene.test.ui.onEvents = {};
    scene.gate.closeBehind = false;
    scene.gate.open = true;
    QVERIFY2(scene.lastMessage() ==
                 QStringLiteral("已替换 2 首音乐。\n替换了：battle.mp3、calm.mp3\n") +
                     Texts::kPackUndo,
             scene.allMessages());
    seen.removeDuplicates();
    QCOMPARE(seen, QStringList({Texts::applyingPackSong(1, 2), Texts::applyingPackSong(2, 2)}));
    QCOMPARE(readFile(scene.track("other")), mp3Bytes(20000, 'a'));
    QCOMPARE(readFile(scene.track("other", "calm.mp3")), mp3Bytes(20000, 'b'));
    // Both tracks are marked as replaced, and restoring all undoes the pack.
    QCOMPARE(scene.test.tracks()->itemData(0, Qt::ToolTipRole).toString(),
             Texts::kReplacedTrackTip);
    scene.test.ui.confirmAnswer = true;
    RestoreAllTracks(scene.test.context());
    QCOMPARE(readFile(scene.track("other")), kOriginalTrack);
    QCOMPARE(readFile(scene.track("other", "calm.mp3")), "calm " + kOriginalTrack);
}

// A pack made for another version of a track: the question names it and
// asks whether to leave it, apply it too, or cancel; the summary says why a
// track was left.
void OriginalsTest::aPackForAnotherVersionAsksWhatToDo_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("written");
    QTest::newRow(qPrintable(Texts::kSkipDifferent)) << 0 << false;
    QTest::newRow(qPrintable(Texts::kApplyDifferentToo)) << 1 << true;
    QTest::newRow(qPrintable(Texts::kCancelAnswer)) << 2 << false;
}

void OriginalsTest::aPackForAnotherVersionAsksWhatToDo() {
    QFETCH(int, answer);
    QFETCH(bool, written);
    Scene scene;
    scene.makeGame();
    const QByteArray updated = "updated " + kOriginalTrack;
    scene.makeGame("other", updated);
    const auto trigger = [&scene](const char* name) {
        QAction* found =
            scene.test.window.trackMenu()->findChild<QAction*>(QString::fromLatin1(name));
        QVERIFY(found && found->isEnabled());
        found->trigger();
    };
    scene.open();
    scene.replaceWith(scene.song('a'));
    const QString pack = scene.path(QStringLiteral("pack.zip"));
    scene.test.ui.fileAnswers << pack;
    trigger("savePackAction");
    scene.open("other");
    scene.test.ui.fileAnswers << pack;
    scene.test.ui.askAnswer = answer;
    trigger("applyPackAction");
    QCOMPARE(scene.test.ui.questions.size(), size_t(1));
    QCOMPARE(scene.test.ui.questions.back().answers,
             QStringList({Texts::kSkipDifferent, Texts::kApplyDifferentToo, Texts::kCancelAnswer}));
    QVERIFY2(scene.test.ui.questions.back().text.contains(
                 QStringLiteral("有 1 首音乐和音乐包制作时的版本不同：battle.mp3")),
             qPrintable(scene.test.ui.questions.back().text));
    QCOMPARE(readFile(scene.track("other")), written ? mp3Bytes(20000, 'a') : updated);
    // Left as the user chose: told, as no error.
    if (answer == 0) {
        QVERIFY2(scene.lastMessage().contains(QStringLiteral("battle.mp3：") +
                                              Texts::reason(Result(Failure::MadeForAnother))),
                 scene.allMessages());
        QCOMPARE(scene.test.ui.messages.back().flags, int(MessageKind::Notice));
    }
}

// A pack with a cover asks with the picture beside the question (应用 or
// 取消); one without asks as before.
void OriginalsTest::aPacksCoverIsShownWithTheQuestion() {
    Scene scene;
    scene.makeGame();
    scene.makeGame("other");
    scene.open();
    scene.replaceWith(scene.song('a'));
    const QString pack = scene.path(QStringLiteral("covered.zip"));
    const QString cover = scene.path(QStringLiteral("cover.jpg"));
    QVERIFY(writeFile(cover, jpegBytes()));
    PackSaved saved;
    GameSession game = CurrentGame(scene.test.context());
    QVERIFY(RunTrackWork(scene.test.context(), [&](JobProgress& job) {
                return MusicPacks::save(
                    game, pack, {.title = QStringLiteral("封面"), .cover = cover}, job, saved);
            }).ok());
    EndTrackWork(scene.test.context());
    scene.open("other");
    scene.test.ui.fileAnswers << pack;
    scene.test.ui.askAnswer = 0;
    QAction* apply =
        scene.test.window.trackMenu()->findChild<QAction*>(QStringLiteral("applyPackAction"));
    QVERIFY(apply && apply->isEnabled());
    apply->trigger();
    QCOMPARE(scene.test.ui.questionPictures, std::vector<QByteArray>{jpegBytes()});
    QCOMPARE(scene.test.ui.questions.back().answers,
             (QStringList{Texts::kApplyPackAnswer, Texts::kCancelAnswer}));
    QCOMPARE(readFile(scene.track("other")), mp3Bytes(20000, 'a'));
}

// Keeping an original takes two forms depending on where the store lies, and a kill can leave
// different traces in each, so the test runs once for both.
void OriginalsTest::killedWhileKeepingLeavesNoHalfOriginal_data() {
    QTest::addColumn<bool>("storeElsewhere");
    QTest::newRow("store beside the game: kept by a link") << false;
    QTest::newRow("store on another file system: kept by a copy") << true;
}

void OriginalsTest::killedWhileKeepingLeavesNoHalfOriginal() {
    QFETCH(bool, storeElsewhere);
    Scene scene;
    QByteArray big(3 * 1024 * 1024 + 5, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 13 + i / 7);
    scene.makeGame("orvendel", big);
    // Memory is a file system of its own on Linux.
    QTemporaryDir shm(QStringLiteral("/dev/shm/tessaroon-test-XXXXXX"));
    if (storeElsewhere &&
        (!shm.isValid() || QStorageInfo(shm.path()) == QStorageInfo(scene.dir.path())))
        QSKIP("no second file system for the store (/dev/shm)");
    const QString root =
        storeElsewhere ? shm.filePath(QStringLiteral("originals")) : scene.test.originals.root();
    QProcess child;
    child.start(QStringLiteral(TESSAROON_COPY_CHILD),
                {QStringLiteral("--keep"), scene.game(), QStringLiteral("battle.mp3"),
                 scene.track(), root});
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForReadyRead(60000));
    QVERIFY2(child.readAllStandardOutput().contains("keeping"),
             qPrintable(child.readAllStandardError()));
    child.kill(); // SIGKILL while the original is being kept
    QVERIFY(child.waitForFinished());

    OriginalsStore store(root);
    QVERIFY(KeptTracksOf(store, scene.game()).isEmpty());
    for (const QString& file : filesUnder(root))
        QVERIFY2(
            !file.contains(QStringLiteral("/objects/")) ||
                QFileInfo(file).fileName().startsWith(QStringLiteral("incoming-")) ||
                [&file] {
                    QString sha256;
                    return Sha256OfFile(file, sha256).ok() ? sha256 : QString();
                }() == QFileInfo(file).fileName(),
            qPrintable(file));

    TrackOperations operations(scene.gate, scene.test.inspector, store);
    const GameTrack track{scene.game(), scene.music(), QStringLiteral("battle.mp3")};
    JobProgress job;
    QCOMPARE(operations.replace(track, scene.song('a'), job).failure, Failure::None);
    TrackOperations::Restored how = TrackOperations::Restored::NothingKept;
    QCOMPARE(operations.restore(track, job, how).failure, Failure::None);
    QCOMPARE(how, TrackOperations::Restored::Written);
    QCOMPARE(readFile(scene.track()), big);
}

// The track is a link to a file the user keeps elsewhere. Replacing has to exchange the link and
// not write through it, and restoring has to bring the link back, not a copy of what it led to.
void OriginalsTest::linkedTrackIsRestoredAsTheLink() {
    Scene scene;
    scene.makeGame();
    const QString library = scene.dir.path() + QStringLiteral("/library/favourite.mp3");
    writeFile(library, "the user's favourite");
    QFile::remove(scene.track());
    // The text of the link is relative to the music folder, so it has to be put back as the same
    // text to lead to the same place.
    MAKE_SYMBOLIC_LINK(QStringLiteral("../../library/favourite.mp3"), scene.track());
    scene.open();
    scene.replaceWith(scene.song('a'));
    QVERIFY2(scene.lastMessage() == QStringLiteral("替换成功"), scene.allMessages());
    // The user's file is untouched, and the track is now an ordinary file. Had the copy followed
    // the link, the favourite would hold song 'a'.
    QCOMPARE(readFile(library), QByteArray("the user's favourite"));
    QVERIFY(!QFileInfo(scene.track()).isSymLink());

    RestoreChosenTrack(scene.test.context());
    QVERIFY2(scene.lastMessage() == QStringLiteral("已还原原始音乐"), scene.allMessages());
    QVERIFY(QFileInfo(scene.track()).isSymLink());
    // symLinkTarget gives an absolute path even for a relative link, so it is compared with the
    // full path of the library file.
    QCOMPARE(QFile::symLinkTarget(scene.track()), QFileInfo(library).canonicalFilePath());
    QCOMPARE(readFile(library), QByteArray("the user's favourite"));
}

// The track menu's pool: songs added from the MP3 list, listed with their
// settings; 立即换一首 writes another of them each time, never the one
// before; the drop-down marks the track; a song removed leaves the list;
// the launch option names this game; another folder closes the dialog.
void OriginalsTest::aTrackPoolIsFilledAndShuffledFromTheTrackMenu() {
    Scene scene;
    scene.makeGame();
    scene.open();
    const QStringList songs{scene.song('a'), scene.song('b'), scene.song('c')};
    scene.test.window.appendMp3Rows(songs);
    QAction* poolAction =
        scene.test.window.trackMenu()->findChild<QAction*>(QStringLiteral("trackPoolAction"));
    QVERIFY(poolAction && poolAction->isEnabled());
    poolAction->trigger();
    TrackPoolDialog* dialog = scene.test.window.trackPoolDialog();
    QVERIFY(dialog && dialog->isVisible());
    const auto button = [dialog](const char* name) {
        return dialog->findChild<QPushButton*>(QString::fromLatin1(name));
    };
    auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("poolSongs"));
    QVERIFY(!button("shuffleNow")->isEnabled());
    for (int row = 0; row < songs.size(); ++row) {
        scene.test.mp3List()->clearSelection();
        scene.test.chooseRow(row);
        button("addChosenSong")->click();
        QVERIFY2(scene.lastMessage() == Texts::poolAddedSong(QStringLiteral("battle.mp3"),
                                                             QFileInfo(songs[row]).fileName()),
                 scene.allMessages());
    }
    QCOMPARE(list->topLevelItemCount(), 3);
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("b.mp3"));
    QCOMPARE(list->topLevelItem(1)->text(3), QStringLiteral("按原样"));

    QByteArray picks;
    for (int turn = 0; turn < 6; ++turn) {
        button("shuffleNow")->click();
        const QByteArray held = readFile(scene.track());
        char seed = 0;
        for (const char each : QByteArray("abc"))
            if (held == mp3Bytes(20000, each))
                seed = each;
        QVERIFY2(seed != 0, scene.allMessages());
        QVERIFY(picks.isEmpty() || picks.back() != seed);
        picks += seed;
    }
    const int battle = scene.test.tracks()->findText(QStringLiteral("battle.mp3"));
    QVERIFY(!scene.test.tracks()->itemIcon(battle).isNull());
    QVERIFY(scene.test.tracks()
                ->itemData(battle, Qt::ToolTipRole)
                .toString()
                .contains(Texts::poolTip(3)));

    list->setCurrentItem(list->topLevelItem(0));
    button("removeSong")->click();
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("b.mp3"));
    const QString launch = dialog->findChild<QLineEdit*>(QStringLiteral("launchOption"))->text();
    QVERIFY2(launch.contains(QStringLiteral("--shuffle")) &&
                 launch.contains(QDir::toNativeSeparators(QDir::cleanPath(scene.game()))),
             qPrintable(launch));

    scene.makeGame("other");
    scene.open("other");
    QTRY_VERIFY(!scene.test.window.trackPoolDialog());
}

// The entries of the track menu and the marks in the list are followed through a series of steps
// that build on each other, so their order matters.
void OriginalsTest::menuEntriesAndMarksFollowReplacements() {
    Scene scene;
    scene.makeGame();
    scene.open();
    QMenu* menu = scene.test.window.trackMenu();
    auto* restoreTrack = menu->findChild<QAction*>(QStringLiteral("restoreTrackAction"));
    if (!restoreTrack)
        restoreTrack = menu->actions().value(0);
    QAction* restoreAll = menu->actions().value(1);
    QCOMPARE(restoreTrack->text(), QStringLiteral("还原原始音乐"));
    QCOMPARE(restoreAll->text(), QStringLiteral("还原全部原始音乐"));

    // A mark is an icon together with the tooltip. The tooltip is compared by its beginning
    // because a line with the loudness may follow it.
    auto marked = [&](int index) {
        return !scene.test.tracks()->itemData(index, Qt::DecorationRole).isNull() &&
               scene.test.tracks()
                   ->itemData(index, Qt::ToolTipRole)
                   .toString()
                   .startsWith(QStringLiteral("已替换，右键可还原"));
    };
    const int battle = scene.test.tracks()->findText(QStringLiteral("battle.mp3"));
    const int calm = scene.test.tracks()->findText(QStringLiteral("calm.mp3"));
    struct Step {
        const char* what;
        std::function<void()> act;
        bool trackEntry, allEntry, battleMarked;
    };
    // What to do, then whether the track's entry, the entry for all tracks and the mark on
    // battle.mp3 should be on. With calm.mp3 chosen the first is off and the second on: one goes
    // by the chosen track, the other by the whole game.
    const std::vector<Step> steps = {
        {"nothing replaced", [] {}, false, false, false},
        {"battle replaced", [&] { scene.replaceWith(scene.song('a')); }, true, true, true},
        {"calm chosen", [&] { scene.test.tracks()->setCurrentIndex(calm); }, false, true, true},
        {"battle chosen, restored",
         [&] {
             scene.test.tracks()->setCurrentIndex(battle);
             RestoreChosenTrack(scene.test.context());
         },
         false, false, false},
    };
    for (const Step& step : steps) {
        step.act();
        // Called for its effect: the entries' states are brought up to date here, and without it
        // the checks would see those of the step before.
        scene.test.window.trackMenu();
        QVERIFY2(restoreTrack->isEnabled() == step.trackEntry, step.what);
        QVERIFY2(restoreAll->isEnabled() == step.allEntry, step.what);
        QVERIFY2(marked(battle) == step.battleMarked, step.what);
        QVERIFY2(!marked(calm), step.what);
        // The mark must not reach the text of the row, which is the track's file name and what
        // findText and setCurrentText go by.
        QCOMPARE(scene.test.tracks()->itemText(battle), QStringLiteral("battle.mp3"));
    }
    // Reopening the game shows what was replaced before.
    scene.replaceWith(scene.song('a'));
    scene.open();
    QVERIFY(marked(scene.test.tracks()->findText(QStringLiteral("battle.mp3"))));

    // A right-click on the track list opens the menu.
    scene.test.window.show();
    // Sends the signal a right-click would cause, so no real mouse is needed. The menu may open a
    // little later, which is why its appearance is waited for.
    emit scene.test.tracks()->customContextMenuRequested(QPoint(5, 5));
    QTRY_VERIFY(menu->isVisible());
    menu->close();
}

// A replacement reads the record of its own track only, to mark it: the
// other tracks keep the marks the game's folder got when it was accepted,
// and accepting it again reads every one.
void OriginalsTest::aReplacementMarksItsOwnTrackAnew() {
    Scene scene;
    scene.makeGame();
    scene.open();
    const auto tip = [&](const char* name) {
        const int index = scene.test.tracks()->findText(QString::fromUtf8(name));
        return scene.test.tracks()->itemData(index, Qt::ToolTipRole).toString();
    };
    scene.replaceWith(scene.song('a'));
    QVERIFY(tip("battle.mp3").startsWith(Texts::kReplacedTrackTip));
    QVERIFY(!tip("calm.mp3").startsWith(Texts::kReplacedTrackTip));
    // An update writes over the first replacement, unseen until the folder
    // is read again.
    QVERIFY(scene.updateTrack("updated " + kOriginalTrack));
    scene.test.tracks()->setCurrentText(QStringLiteral("calm.mp3"));
    scene.replaceWith(scene.song('b'));
    QVERIFY2(scene.lastMessage().startsWith(Texts::kReplaced), scene.allMessages());
    QVERIFY(tip("calm.mp3").startsWith(Texts::kReplacedTrackTip));
    QVERIFY(tip("battle.mp3").startsWith(Texts::kReplacedTrackTip));
    scene.open();
    QVERIFY(tip("battle.mp3").startsWith(Texts::kOverwrittenTrackTip));
    QVERIFY(tip("calm.mp3").startsWith(Texts::kReplacedTrackTip));
}

// The accepted game's session is kept while its folder stays: the handlers
// asking what the menus offer do not look for its music folder again, and
// accepting the folder again does.
void OriginalsTest::theAcceptedGameIsLookedUpOnce() {
    Scene scene;
    scene.makeGame();
    scene.open();
    scene.test.files.spellingLookups = 0;
    for (int i = 0; i < 3; ++i) {
        QVERIFY(!CanRestoreChosenTrack(scene.test.context()));
        QVERIFY(!CanRestoreAnyTrack(scene.test.context()));
        QVERIFY(!CanReapplyOverwrittenTracks(scene.test.context()));
    }
    QCOMPARE(scene.test.files.spellingLookups, 0);
    scene.open();
    QVERIFY(scene.test.files.spellingLookups > 0);
}

// Looks at the default path alone and makes no store there. Test mode turns QStandardPaths to
// folders meant for tests and is switched off at the end, as it holds for the whole process.
void OriginalsTest::defaultStoreIsInTheDataFolder() {
    QStandardPaths::setTestModeEnabled(true);
    const QString root = OriginalsStore::defaultRoot();
    QVERIFY(
        root.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)));
    QVERIFY(root.endsWith(QStringLiteral("/originals")));
    QStandardPaths::setTestModeEnabled(false);
}

// The tooltips show loudness once the background has measured it, the option
// sits in both lists' menus and is remembered, and with it on a loud song is
// written at the quiet track's level.
void OriginalsTest::loudnessIsShownAndMatchedInTheWindow() {
    Scene scene;
    const QString quiet = scene.song(QStringLiteral("quiet.mp3"), {});
    // encode gives back an empty text when it worked. The quiet file at -30 dBFS becomes the
    // game's track, and the loud one at -14 the song to put in.
    QVERIFY(encode(Signal{.levelDbfs = -30}, quiet, {QStringLiteral("-b"), QStringLiteral("320")})
                .isEmpty());
    scene.makeGame("orvendel", readFile(quiet));
    const QString loud = scene.song(QStringLiteral("loud.mp3"), {});
    QVERIFY(encode(Signal{.levelDbfs = -14}, loud, {QStringLiteral("-b"), QStringLiteral("320")})
                .isEmpty());
    scene.open();
    MainWindow& window = scene.test.window;
    const int battle = scene.test.tracks()->findText(QStringLiteral("battle.mp3"));

    // Measured in the background; the window goes on answering meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(scene.test.tracks()->itemData(battle, Qt::ToolTipRole).toString() ==
                                 QStringLiteral("响度 -30.0 LUFS"),
                             20000);
    // The song is listed but not yet used: its tooltip gives its own level and the distance to the
    // chosen track, -14.0 less -30.0, which is 16.0 dB.
    window.setMp3RowText(window.appendMp3Row(), loud);
    QTRY_VERIFY_WITH_TIMEOUT(
        !window.measuringLoudness() &&
            scene.test.window.findChild<Mp3ListView*>()->rowToolTip(0).endsWith(
                QStringLiteral("响度 -14.0 LUFS\n比所选音乐响 16.0 dB")),
        20000);

    // One option, in both menus, off at first, remembered when turned on.
    QAction* option = window.findChild<QAction*>(QStringLiteral("matchLoudnessAction"));
    QVERIFY(option);
    // The very same action is in both menus, so ticking it in one shows in the other with nothing
    // to keep in step.
    QVERIFY(window.trackMenu()->actions().contains(option));
    QVERIFY(window.mp3Menu()->actions().contains(option));
    QCOMPARE(option->text(), QStringLiteral("替换时匹配原曲音量"));
    QVERIFY(option->isCheckable() && !option->isChecked());
    option->trigger();
    QVERIFY(scene.test.preferences.matching);
    // The window inside `again` was made before the preference was set. A further window is
    // therefore built on the same services, to show that the option is read when a window starts.
    TestWindow again(scene.gate);
    again.preferences.matching = true;
    MainWindow reopened(again.globals,
                        Services{again.ui, again.files, again.audio, scene.gate, again.inspector,
                                 again.preferences},
                        again.originals);
    QVERIFY(reopened.findChild<QAction*>(QStringLiteral("matchLoudnessAction"))->isChecked());

    scene.replaceWith(loud);
    QVERIFY2(scene.lastMessage() == QStringLiteral("替换成功"), scene.allMessages());
    Loudness written;
    QVERIFY(MeasureLoudness(scene.track(), written).ok());
    // The level may be off by 0.75 either way, so anything from -30.75 to -29.25 LUFS passes.
    // Unmatched, the song would be near -14.
    QVERIFY2(std::abs(written.lufs + 30.0) <= 0.75, qPrintable(QString::number(written.lufs)));
    // The track's tooltip still speaks of the game's own level.
    scene.test.tracks()->setCurrentIndex(battle);
    QTRY_VERIFY_WITH_TIMEOUT(scene.test.tracks()->itemData(battle, Qt::ToolTipRole).toString() ==
                                 QStringLiteral("已替换，右键可还原\n响度 -30.0 LUFS"),
                             20000);
}

// The window's background reading of tracks stops while a track is written (on
// Windows a track being read cannot be renamed or replaced) and picks up
// again afterwards, the reading it stopped included.
void OriginalsTest::tracksAreNotReadWhileOneIsWritten() {
    GameFixture fixture;
    const QString tone = fixture.song(QStringLiteral("tone.mp3"), {});
    QCOMPARE(encode(Signal{.levelDbfs = -24, .seconds = 60}, tone), QString());
    fixture.makeGame(QStringLiteral("orvendel"), {{QStringLiteral("battle.mp3"), readFile(tone)},
                                                  {QStringLiteral("calm.mp3"), readFile(tone)}});
    SlowCopier copier; // holds the copy after its first chunk until released
    TestWindow test(copier);
    test.ui.folderAnswers << fixture.game();
    ChooseGameFolder(test.context());
    test.tracks()->setCurrentText(QStringLiteral("battle.mp3"));
    QTRY_VERIFY(test.window.measuringLoudness()); // a long track is being read
    test.window.setMp3RowText(test.window.appendMp3Row(), fixture.song('a'));
    test.chooseRow(0);

    auto measured = [&test](const char* name) {
        const int row = test.tracks()->findText(QString::fromUtf8(name));
        return test.tracks()
            ->itemData(row, Qt::ToolTipRole)
            .toString()
            .contains(QStringLiteral("响度"));
    };
    QElapsedTimer held;
    bool lookedWhileHeld = false;
    test.ui.onEvents = [&](int) {
        if (copier.chunks < 1 || copier.released)
            return;
        if (!held.isValid())
            held.start();
        // Time enough for a reading that went on to end and be shown.
        if (held.elapsed() < 3000 && !measured("battle.mp3"))
            return;
        lookedWhileHeld = true;
        copier.released = true;
        QVERIFY(!test.window.measuringLoudness());
        QVERIFY(!measured("battle.mp3"));
        QVERIFY(!measured("calm.mp3"));
    };
    ReplaceTrack(test.context());
    QVERIFY(lookedWhileHeld);
    QCOMPARE(test.ui.messages.back().text, QStringLiteral("替换成功"));
    QTRY_VERIFY_WITH_TIMEOUT(
        !test.window.measuringLoudness() && measured("battle.mp3") && measured("calm.mp3"), 20000);
}

// These tests show a real window, so they need the full application object and not the guiless
// form.
QTEST_MAIN(OriginalsTest)
#include "test_originals.moc"
