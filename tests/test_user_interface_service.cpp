// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Message boxes, the folder dialog and event processing.

#include "app/QtUserInterfaceService.h"
#include "platform/LazyAudioService.h"
#include "platform/QtFileService.h"
#include "platform/SafeFileCopier.h"
#include "platform/TagLibAudioInspector.h"
#include "support/TestWindow.h"

#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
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
// Runs `inspect` on the modal dialog that `open` shows, then closes it.
template <typename Dialog, typename Inspect> void whenShown(Inspect inspect) {
    // The zero timer only queues this lambda, and it fires once the dialog's own event loop is
    // running. So whenShown has to come before the blocking call that opens the dialog, and it
    // serves one dialog per call. Nothing here closes the dialog: inspect must accept, reject or
    // click, or the blocking call does not return.
    QTimer::singleShot(0, [inspect] {
        // The cast gives null both when no modal widget is up and when it is of another class, so
        // the check below also tests the dialog's type.
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        inspect(dialog);
    });
}

} // namespace

// QtTest runs the private slots as tests. A slot ending in _data is run first and fills the table,
// and its namesake then runs once per row.
class UserInterfaceServiceTest : public QObject {
    Q_OBJECT

private slots:
    void messageBoxStyles_data();
    void messageBoxStyles();
    void cancelledFolderDialogGivesEmptyText();
    void linesAreAskedAndGivenBackAsLeft();
    void aPictureIsDecodedOnlyWithinBounds_data();
    void aPictureIsDecodedOnlyWithinBounds();
    void processPendingEventsRunsWaitingEvents();

private:
    QTemporaryDir m_dir;
};

void UserInterfaceServiceTest::messageBoxStyles_data() {
    QTest::addColumn<MessageKind>("kind");
    QTest::addColumn<int>("icon");
    QTest::newRow("error") << MessageKind::Error << int(QMessageBox::Critical);
    QTest::newRow("notice") << MessageKind::Notice << int(QMessageBox::NoIcon);
}

void UserInterfaceServiceTest::messageBoxStyles() {
    QFETCH(MessageKind, kind);
    QFETCH(int, icon);
    QtUserInterfaceService ui;
    // Set only once the checks in the lambda have passed, so it also shows that messageBox really
    // opened a box before returning.
    bool inspected = false;
    whenShown<QMessageBox>([&](QMessageBox* box) {
        QCOMPARE(int(box->icon()), icon);
        QCOMPARE(box->windowTitle(), QStringLiteral("出错了"));
        QCOMPARE(box->text(), QStringLiteral("游戏目录错误！"));
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(box->isModal());
        // Wide enough for its title beside the title bar's buttons.
        QVERIFY2(box->width() >= box->fontMetrics().horizontalAdvance(box->windowTitle()) + 150,
                 qPrintable(QString::number(box->width())));
        inspected = true;
        box->accept();
    });
    ui.messageBox(QStringLiteral("游戏目录错误！"), kind, QStringLiteral("出错了"));
    QVERIFY(inspected);
}

void UserInterfaceServiceTest::cancelledFolderDialogGivesEmptyText() {
    QtUserInterfaceService ui;
    QString title;
    QString openedIn;
    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        openedIn = dialog->directory().absolutePath();
        dialog->reject();
    });
    // This call must come before the two comparisons below, because title and openedIn are filled
    // while it blocks. A null and an empty QString compare equal, so either passes.
    QCOMPARE(ui.browseForFolder(QStringLiteral("请选择存放MP3的文件夹"), m_dir.path()), QString());
    QCOMPARE(title, QStringLiteral("请选择存放MP3的文件夹"));
    QCOMPARE(openedIn, QDir(m_dir.path()).absolutePath());
}

// A line per label, starting as given; OK gives them back as the user left
// them, Cancel gives nothing.
void UserInterfaceServiceTest::linesAreAskedAndGivenBackAsLeft() {
    QtUserInterfaceService ui;
    const QStringList labels{QStringLiteral("名字："), QStringLiteral("作者：")};
    QStringList shown;
    whenShown<QDialog>([&](QDialog* dialog) {
        // The children come in the order they were added, so index 1 is the line of the second
        // label.
        const QList<QLineEdit*> lines = dialog->findChildren<QLineEdit*>();
        for (const QLineEdit* line : lines)
            shown << line->text();
        lines.value(1)->setText(QStringLiteral("作者乙"));
        dialog->accept();
    });
    // The first line is left alone and keeps 夜曲, while the second starts empty and comes back as
    // 作者乙.
    QCOMPARE(ui.askTexts(QStringLiteral("?"), QStringLiteral("保存为音乐包"), labels,
                         {QStringLiteral("夜曲"), QString()}),
             std::optional(QStringList{QStringLiteral("夜曲"), QStringLiteral("作者乙")}));
    QCOMPARE(shown, (QStringList{QStringLiteral("夜曲"), QString()}));
    // The earlier timer has already fired, so the second dialog needs its own. Cancel must give an
    // empty optional, which differs from a list of empty texts.
    whenShown<QDialog>([](QDialog* dialog) { dialog->reject(); });
    QVERIFY(!ui.askTexts(QStringLiteral("?"), QStringLiteral("保存为音乐包"), labels, {}));
}

// A pack's cover is decoded for the question only when its header says it
// is within a cover's bounds, and then with a limit on the memory taken: a
// PNG bomb and a JPEG cut short give no picture, and no crash.
void UserInterfaceServiceTest::aPictureIsDecodedOnlyWithinBounds_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("shown");
    const auto encoded = [](int width, int height, const char* format) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return buffer.data();
    };
    QTest::newRow("a PNG") << encoded(300, 200, "PNG") << true;
    QTest::newRow("a JPEG") << encoded(64, 64, "JPEG") << true;
    // A real PNG of one row, its header then saying 60,000 rows of 60,000.
    QByteArray bomb = encoded(1, 1, "PNG");
    // After the 8-byte signature and the chunk's 4-byte length and 4-byte type, width starts at
    // byte 16 and height at 20, both big-endian. 0x0000ea60 is 60,000, which at 4 bytes a pixel
    // would take 14.4 GB.
    for (int at : {16, 20}) {
        bomb[at] = 0;
        bomb[at + 1] = 0;
        bomb[at + 2] = char(0xea);
        bomb[at + 3] = 0x60;
    }
    QTest::newRow("a PNG bomb") << bomb << false;
    // At 4 bytes a pixel this takes about 64 KB, less than the accepted 300 by 200 picture, so the
    // refusal has to come from its width and not from memory.
    QTest::newRow("a PNG larger than a cover") << encoded(2049, 8, "PNG") << false;
    QTest::newRow("a JPEG cut short") << encoded(64, 64, "JPEG").left(200) << false;
    QTest::newRow("no picture") << QByteArray("no picture at all") << false;
}

void UserInterfaceServiceTest::aPictureIsDecodedOnlyWithinBounds() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, shown);
    // The 300 by 200 row passes only if it is scaled down to fit 128, while the 64 by 64 one fits
    // already.
    const QPixmap picture = QtUserInterfaceService::pictureOf(bytes, 128);
    QCOMPARE(!picture.isNull(), shown);
    if (shown)
        QVERIFY(picture.width() <= 128 && picture.height() <= 128);
    // The question is asked for the bad rows too: bytes that give no picture must still leave a
    // box that can be answered. The expected 0 is the index of 应用, the first caption.
    QtUserInterfaceService ui;
    whenShown<QMessageBox>([](QMessageBox* box) { box->buttons().first()->click(); });
    QCOMPARE(ui.askWithPicture(QStringLiteral("?"), QStringLiteral("应用音乐包"),
                               {QStringLiteral("应用"), QStringLiteral("取消")}, bytes),
             0);
}

void UserInterfaceServiceTest::processPendingEventsRunsWaitingEvents() {
    QtUserInterfaceService ui;
    bool ran = false;
    // Queued explicitly, since a call within one thread would otherwise run at once and leave
    // nothing waiting. The check before processPendingEvents proves that the event was still
    // pending.
    QMetaObject::invokeMethod(
        this, [&ran] { ran = true; }, Qt::QueuedConnection);
    QVERIFY(!ran);
    ui.processPendingEvents();
    QVERIFY(ran);
}

QTEST_MAIN(UserInterfaceServiceTest)
#include "test_user_interface_service.moc"
