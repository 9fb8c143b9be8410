// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The MP3 check and the facts shown in the list.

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
const QString kTone = QStringLiteral(TESSAROON_FIXTURES "/tone.mp3");

} // namespace

class AudioInspectorTest : public QObject {
    Q_OBJECT

private slots:
    void inspectorTellsMp3FromOtherFiles_data();
    void inspectorTellsMp3FromOtherFiles();
};

void AudioInspectorTest::inspectorTellsMp3FromOtherFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("isMp3");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    const QByteArray jpeg = jpegBytes();

    QTest::newRow("0 bytes") << QByteArray() << false << QString() << QString();
    QTest::newRow("text") << QByteArray("这不是音乐, just a note.\n").repeated(200) << false
                          << QString() << QString();
    QTest::newRow("JPEG") << jpeg << false << QString() << QString();
    QTest::newRow("MP3 with ID3 tag")
        << readFile(QStringLiteral(TESSAROON_FIXTURES "/tagged.mp3")) << true
        << QStringLiteral("晨曦") << QStringLiteral("Tessaroon 测试");
    QTest::newRow("MP3 without tags") << readFile(kTone) << true << QString() << QString();
}

void AudioInspectorTest::inspectorTellsMp3FromOtherFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, isMp3);
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("song.mp3"));
    QVERIFY(writeFile(path, bytes));
    TagLibAudioInspector inspector;
    const AudioFileFacts facts = inspector.inspect(path);
    QCOMPARE(facts.isMpegAudio, isMp3);
    QCOMPARE(facts.title, title);
    QCOMPARE(facts.artist, artist);
    if (isMp3) {
        QVERIFY(facts.lengthMs > 500);
        QVERIFY(facts.bitrateKbps > 0);
    }
    QVERIFY(!inspector.inspect(folder.path()).isMpegAudio); // a folder
}

QTEST_MAIN(AudioInspectorTest)
#include "test_audio_inspector.moc"
