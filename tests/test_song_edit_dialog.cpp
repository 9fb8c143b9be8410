// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/Mp3ListView.h"
#include "app/ScreenFit.h"
#include "app/SongEditDialog.h"
#include "core/FileDigest.h"
#include "core/LoudnessCache.h"
#include "core/SongAudition.h"
#include "platform/SafeFileCopier.h"
#include "platform/SongDecoder.h"
#include "session/Texts.h"
#include "support/EncodedSignal.h"
#include "support/LoopingSong.h"
#include "support/TestWindow.h"
#include "workflow/SongEditing.h"
#include "workflow/TrackReplacement.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSpinBox>
#include <QtTest>

#include <cmath>

namespace {
using Marker = WaveformView::Marker;

// A looping song (an intro, a section of 8 s five times, an outro: 52 s)
// and a game's track of 20 s beside it.
struct Songs {
    QTemporaryDir dir;
    LoopingSong looping;
    QString song = dir.filePath(QStringLiteral("looping.wav"));
    QString track = dir.filePath(QStringLiteral("battle.mp3"));

    QString make() {
        if (!looping.writeWav(song))
            return QStringLiteral("cannot write ") + song;
        return encode(Signal{.levelDbfs = -20, .seconds = 20}, track);
    }
};

// A dialog open on the songs, its waveforms read.
struct OpenedDialog {
    Songs songs;
    RecordingAudio audio;
    std::unique_ptr<SongEditDialog> dialog;

    // Why it could not be opened; empty once it is.
    QString open(const SongEdit& edit = {}) {
        if (const QString made = songs.make(); !made.isEmpty())
            return made;
        dialog = std::make_unique<SongEditDialog>(songs.song, songs.track, edit, audio);
        dialog->show();
        if (!QTest::qWaitFor([&] { return dialog->waveformsRead(); }, 10000))
            return QStringLiteral("the waveforms were not read");
        return {};
    }
};

template <typename T> T* child(const QObject* parent, const char* name) {
    return parent->findChild<T*>(QString::fromUtf8(name));
}

double seconds(const QLineEdit* field) {
    return ParseSongTime(field->text()).value_or(-1);
}

// Presses the waveform at `from` seconds and lets go at `to`, as a hand
// drags a marker.
void drag(WaveformView* view, double from, double to) {
    const int y = view->height() / 4;
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(view->xOf(from), y));
    for (int step = 1; step <= 4; ++step) {
        const int x = view->xOf(from + (to - from) * step / 4);
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), view->mapToGlobal(QPointF(x, y)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &move);
    }
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(view->xOf(to), y));
}

// How long `path` plays, decoded; below zero when it cannot be decoded.
double decodedSeconds(const QString& path) {
    qint64 frames = 0;
    const bool decoded = SongDecoder::decode(path, 44100, 1, [&](const float*, int n) {
                             frames += n;
                             return true;
                         }).ok();
    return decoded ? double(frames) / 44100 : -1;
}

// One pixel of the view in seconds: how exact a drag can be.
double pixel(const WaveformView* view) {
    return view->secondsAt(view->xOf(10) + 1) - 10;
}
} // namespace

class SongEditDialogTest : public QObject {
    Q_OBJECT

private slots:
    // Both waveforms are read on threads and drawn to one scale; 自动找循环
    // finds the loop of whole sections, draws its markers and says its score;
    // 确定 hands back that loop.
    void theFoundLoopIsDrawnAndHandedBack() {
        OpenedDialog opened;
        QCOMPARE(opened.open(), QString());
        SongEditDialog& dialog = *opened.dialog;
        Songs& songs = opened.songs;
        const double songSeconds = double(songs.looping.samples().size()) / songs.looping.rate;
        QVERIFY2(std::abs(dialog.waveforms()->span() - songSeconds) < 0.05,
                 qPrintable(QString::number(dialog.waveforms()->span())));

        QTest::mouseClick(child<QPushButton>(&dialog, "findLoopButton"), Qt::LeftButton);
        QVERIFY(dialog.findingLoop());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.findingLoop(), 20000);
        QVERIFY(child<QCheckBox>(&dialog, "loopBox")->isChecked());
        const double start = seconds(child<QLineEdit>(&dialog, "loopStart"));
        const double end = seconds(child<QLineEdit>(&dialog, "loopEnd"));
        const double sections = (end - start) / songs.looping.sectionSeconds();
        QVERIFY2(std::lround(sections) >= 1 &&
                     std::abs(sections - std::round(sections)) * songs.looping.sectionSeconds() <=
                         0.010,
                 qPrintable(QStringLiteral("%1–%2").arg(start).arg(end)));
        QCOMPARE(dialog.waveforms()->marker(Marker::LoopStart).value_or(-1), start);
        QCOMPARE(dialog.waveforms()->marker(Marker::LoopEnd).value_or(-1), end);
        QVERIFY(!dialog.waveforms()->marker(Marker::TrimStart));
        QVERIFY2(child<QLabel>(&dialog, "status")->text().contains(QStringLiteral("得分")),
                 qPrintable(child<QLabel>(&dialog, "status")->text()));

        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const SongEdit edit = dialog.edit();
        QVERIFY(edit.loop);
        QCOMPARE(edit.loop->first, start);
        QCOMPARE(edit.loop->second, end);
        QCOMPARE(edit.crossfade, 0.05);
        QVERIFY(!edit.fill && !edit.trimEnd && edit.trimStart == 0);
    }

    // A marker dragged moves its time, a time typed moves its marker; the cut
    // and the loop exclude each other, a fill the fades; 还原 is no edit.
    void markersAndFieldsFollowEachOther() {
        OpenedDialog opened;
        QCOMPARE(opened.open(), QString());
        SongEditDialog& dialog = *opened.dialog;
        dialog.resize(900, 500);
        WaveformView* view = dialog.waveforms();
        auto* trim = child<QCheckBox>(&dialog, "trimBox");
        auto* trimStart = child<QLineEdit>(&dialog, "trimStart");
        auto* trimEnd = child<QLineEdit>(&dialog, "trimEnd");
        trim->setChecked(true);
        QCOMPARE(seconds(trimStart), 0.0);
        QVERIFY(std::abs(seconds(trimEnd) - view->span()) < 0.05);

        drag(view, 0, 10);
        QVERIFY2(std::abs(seconds(trimStart) - 10) <= pixel(view), qPrintable(trimStart->text()));
        QCOMPARE(view->marker(Marker::TrimStart).value_or(-1), seconds(trimStart));
        trimEnd->setText(QStringLiteral("0:40"));
        QTest::keyClick(trimEnd, Qt::Key_Return);
        QCOMPARE(view->marker(Marker::TrimEnd).value_or(-1), 40.0);
        child<QDoubleSpinBox>(&dialog, "fadeOut")->setValue(3);
        SongEdit edit = dialog.edit();
        QCOMPARE(edit.trimStart, seconds(trimStart));
        QCOMPARE(edit.trimEnd.value_or(-1), 40.0);
        QCOMPARE(edit.fadeOut, 3.0);
        QVERIFY(!edit.loop);

        auto* fill = child<QPushButton>(&dialog, "fillButton");
        fill->click();
        QVERIFY(!child<QDoubleSpinBox>(&dialog, "fadeOut")->isEnabled());
        QCOMPARE(dialog.edit().fadeOut, 0.0);
        QVERIFY(dialog.edit().fill);
        // Cut to the track's length instead of filled: one or the other.
        auto* cut = child<QPushButton>(&dialog, "cutButton");
        cut->click();
        QVERIFY(!fill->isChecked());
        QVERIFY(dialog.edit().cutToTrack && !dialog.edit().fill);
        QVERIFY(child<QDoubleSpinBox>(&dialog, "fadeOut")->isEnabled());
        fill->click();
        QVERIFY(!cut->isChecked());

        child<QCheckBox>(&dialog, "loopBox")->setChecked(true);
        QVERIFY(!trim->isChecked());
        QVERIFY(!view->marker(Marker::TrimStart));
        QVERIFY(view->marker(Marker::LoopEnd));
        edit = dialog.edit();
        QVERIFY(edit.loop && edit.trimStart == 0 && !edit.trimEnd);

        child<QPushButton>(&dialog, "noEditButton")->click();
        QVERIFY(dialog.edit().isNone());
        QVERIFY(!view->marker(Marker::LoopStart));
    }

    // 确定 with a time that is none, past the song, or a cut under a second
    // says why in a message box and leaves the dialog open.
    void aWrongTimeKeepsTheDialogOpen_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("said");
        QTest::newRow("no time") << QStringLiteral("0:10") << QStringLiteral("1:75")
                                 << Texts::badEditTime(Texts::kTrimBox + Texts::kEndLabel,
                                                       QStringLiteral("1:75"));
        QTest::newRow("past the song")
            << QStringLiteral("0:10") << QStringLiteral("5:00") << Texts::kPastSongEnd;
        QTest::newRow("under a second")
            << QStringLiteral("0:10") << QStringLiteral("0:10.5") << Texts::kTrimTooShort;
    }
    void aWrongTimeKeepsTheDialogOpen() {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, said);
        OpenedDialog opened;
        QCOMPARE(opened.open(), QString());
        SongEditDialog& dialog = *opened.dialog;
        child<QCheckBox>(&dialog, "trimBox")->setChecked(true);
        child<QLineEdit>(&dialog, "trimStart")->setText(start);
        child<QLineEdit>(&dialog, "trimEnd")->setText(end);
        QString shown;
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->close();
            }
        });
        dialog.accept();
        QCOMPARE(shown, said);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), 0);
    }

    // However large the font, the dialog opens no larger than the screen
    // leaves it (with a frame), down to what its controls need.
    void theDialogFitsTheScreen() {
        const QFont before = QApplication::font();
        QFont large = before;
        large.setPointSize(16);
        QApplication::setFont(large);
        const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
        Songs songs;
        QCOMPARE(songs.make(), QString());
        RecordingAudio audio;
        SongEditDialog dialog(songs.song, songs.track, SongEdit{}, audio);
        const QSize room = dialog.screen()->availableGeometry().size() - ScreenFit::kFrame;
        const QSize least = dialog.minimumSizeHint();
        // At this font the dialog would like more than the screen has.
        QVERIFY(dialog.fontMetrics().horizontalAdvance(u'0') * 110 > room.width());
        QVERIFY2(
            dialog.width() <= std::max(room.width(), least.width()),
            qPrintable(
                QStringLiteral("%1 wide on a screen of %2").arg(dialog.width()).arg(room.width())));
        QVERIFY(dialog.height() <= std::max(room.height(), least.height()));
    }

    // 接缝试听 plays the loop's last 4 s and then its first 4 s as rendered:
    // the file played is those 8 s, and the sample where they meet is the
    // seam; 试听 plays the edited song from its start.
    void theSeamIsPlayedAsRendered() {
        SongEdit loop;
        loop.loop = std::pair{10.0, 34.0};
        OpenedDialog opened;
        QCOMPARE(opened.open(loop), QString());
        SongEditDialog& dialog = *opened.dialog;
        RecordingAudio& audio = opened.audio;
        child<QPushButton>(&dialog, "seamAuditionButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(audio.plays.size(), std::size_t(1), 10000);
        const QString played = audio.plays.front().path;
        qint64 frames = 0;
        QVERIFY(SongDecoder::decode(played, 44100, 2, [&](const float*, int n) {
                    frames += n;
                    return true;
                }).ok());
        QCOMPARE(frames, qint64(2 * SongAudition::kSeamSide * 44100));

        child<QPushButton>(&dialog, "auditionButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(audio.plays.size(), std::size_t(2), 10000);
        QVERIFY(audio.plays.back().path != played);
        QVERIFY(QFileInfo::exists(audio.plays.back().path));
    }

    // On a light and a dark desktop alike the waveforms are drawn in the
    // palette's text colour on its base colour, and the cut's and the loop's
    // markers in colours of their own.
    void waveformsFollowTheDesktopsPalette_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("Breeze Dark") << true;
    }
    void waveformsFollowTheDesktopsPalette() {
        QFETCH(bool, dark);
        Songs songs;
        const QString made = songs.make();
        QVERIFY2(made.isEmpty(), qPrintable(made));
        QPalette palette = QApplication::palette();
        if (dark) {
            palette.setColor(QPalette::Window, QColor(0x20, 0x23, 0x26));
            palette.setColor(QPalette::Base, QColor(0x14, 0x16, 0x18));
            palette.setColor(QPalette::Text, QColor(0xfc, 0xfc, 0xfc));
            palette.setColor(QPalette::WindowText, QColor(0xfc, 0xfc, 0xfc));
        }
        const QPalette before = QApplication::palette();
        QApplication::setPalette(palette);
        const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
        RecordingAudio audio;
        SongEdit loop;
        loop.loop = std::pair{10.0, 34.0};
        SongEditDialog dialog(songs.song, songs.track, loop, audio);
        dialog.show();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.waveformsRead(), 10000);
        WaveformView* view = dialog.waveforms();
        const QImage shot = view->grab().toImage();
        const int ratio = int(shot.devicePixelRatio());
        // Halfway down the song's lane (under the ruler, three fifths of the
        // rest), inside the loop, the waveform passes.
        const int laneMiddle = 20 + (view->height() - 20 - 6) * 3 / 10;
        const QColor waveform = shot.pixelColor(view->xOf(20) * ratio, laneMiddle * ratio);
        QCOMPARE(waveform.rgb(), palette.color(QPalette::Text).rgb());
        const QColor loopMarker = shot.pixelColor(view->xOf(10) * ratio, 60 * ratio);
        QVERIFY2(loopMarker.green() > loopMarker.red() + 60, qPrintable(loopMarker.name()));
    }

    // An edit kept in one window follows the song's bytes: another window
    // finds it for a copy of the song at another path once the loudness
    // measuring hashed it, and 更换 finds it even before, by hashing.
    void anEditFollowsTheSongsBytes() {
        GameFixture fixture;
        fixture.makeGame();
        const QString made = encode(Signal{.levelDbfs = -20, .seconds = 20}, fixture.track());
        QVERIFY2(made.isEmpty(), qPrintable(made));
        LoopingSong looping;
        QDir().mkpath(fixture.path(QStringLiteral("songs")));
        const QString song = fixture.path(QStringLiteral("songs/looping.wav"));
        QVERIFY(looping.writeWav(song));
        QString sha256;
        QVERIFY(Sha256OfFile(song, sha256).ok());
        SafeFileCopier copier;
        TestWindow test(copier);
        SongEdit loop;
        loop.loop = std::pair{6.0, 30.0};
        KeepSongEdit(test.context(), song, loop, sha256);
        QCOMPARE(SongEditOf(test.context(), song), loop);

        // Another run of the window: nothing of this one's memory.
        const QString copy = fixture.path(QStringLiteral("songs/again.wav"));
        QVERIFY(QFile::copy(song, copy));
        WindowState later;
        later.loudness.rememberIn(LoudnessCache::folderBeside(test.originals.root()));
        WorkflowContext context{
            test.globals, test.window,
            Services{test.ui, test.files, test.audio, copier, test.inspector, test.preferences},
            test.originals, later};
        QVERIFY(!SongEditKnown(context, copy));
        QCOMPARE(SongEditOf(context, copy), SongEdit{});
        QCOMPARE(SongEditKeptFor(SongEditsFolder(context), copy), loop);
        Loudness measured;
        QVERIFY(later.loudness.measure(copy, measured).ok());
        QCOMPARE(SongEditOf(context, copy), loop);

        // And 更换 writes it for a song whose digest nobody took yet.
        WindowState fresh;
        WorkflowContext unhashed{
            test.globals, test.window,
            Services{test.ui, test.files, test.audio, copier, test.inspector, test.preferences},
            test.originals, fresh};
        test.globals.GameFolder = fixture.game();
        test.window.appendTrack(QStringLiteral("battle.mp3"));
        test.window.setMp3RowText(test.window.appendMp3Row(), copy);
        test.chooseRow(0);
        ReplaceTrack(unhashed);
        QVERIFY(!test.ui.messages.empty());
        QVERIFY2(test.ui.messages.back().text.startsWith(Texts::kReplaced),
                 qPrintable(test.ui.messages.back().text));
        const double written = decodedSeconds(fixture.track());
        QVERIFY2(std::abs(written - 24) <= 1152.0 / 44100, qPrintable(QString::number(written)));
    }

    // From the MP3 list's menu: the dialog of the chosen row, its edit kept
    // for that song, said in the row's tip, and written by 更换: the track
    // then holds the loop.
    void theMenusEditIsShownAndWritten() {
        GameFixture fixture;
        fixture.makeGame();
        QString made = encode(Signal{.levelDbfs = -20, .seconds = 20}, fixture.track());
        QVERIFY2(made.isEmpty(), qPrintable(made));
        LoopingSong looping;
        const QString song = fixture.path(QStringLiteral("songs/looping.wav"));
        QDir().mkpath(fixture.path(QStringLiteral("songs")));
        QVERIFY(looping.writeWav(song));
        SafeFileCopier copier;
        TestWindow test(copier);
        test.globals.GameFolder = fixture.game();
        test.window.appendTrack(QStringLiteral("battle.mp3"));
        test.window.setMp3RowText(test.window.appendMp3Row(), song);
        test.chooseRow(0);
        test.window.show();

        auto* action = child<QAction>(&test.window, "editSongAction");
        QVERIFY(action);
        emit test.window.mp3Menu()->aboutToShow();
        QVERIFY(action->isEnabled());
        action->trigger();
        SongEditDialog* dialog = test.window.songEditDialog();
        QVERIFY(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->waveformsRead(), 10000);
        child<QCheckBox>(dialog, "loopBox")->setChecked(true);
        child<QLineEdit>(dialog, "loopStart")->setText(QStringLiteral("6"));
        child<QLineEdit>(dialog, "loopEnd")->setText(QStringLiteral("0:30"));
        dialog->accept();
        QTRY_VERIFY(!test.window.songEditDialog());

        SongEdit expected;
        expected.loop = std::pair{6.0, 30.0};
        const QString tip = test.control<Mp3ListView>("超级列表框1")->rowToolTip(0);
        QVERIFY2(tip.contains(Texts::songEditText(expected)), qPrintable(tip));

        test.button(4)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!test.ui.messages.empty(), 20000);
        QVERIFY2(test.ui.messages.back().text.startsWith(Texts::kReplaced),
                 qPrintable(test.ui.messages.back().text));
        // Edited songs are converted without asking.
        QVERIFY(test.ui.questions.empty());
        const double written = decodedSeconds(fixture.track());
        QVERIFY2(std::abs(written - 24) <= 1152.0 / 44100, qPrintable(QString::number(written)));
    }
};

QTEST_MAIN(SongEditDialogTest)
#include "test_song_edit_dialog.moc"
