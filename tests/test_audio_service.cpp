// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Playback, and loading the player on the first preview.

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

class AudioServiceTest : public QObject {
    Q_OBJECT

private slots:
    void audioPlaysAndStops();
    void audioSurvivesUnplayablePaths();
    void lazyAudioLoadsTheModuleOnFirstPreview();
    void lazyAudioWithoutModulePlaysNothing();

private:
    QTemporaryDir m_dir;
};

void AudioServiceTest::audioPlaysAndStops() {
    QtAudioService audio;
    audio.play(kTone, 10);
    QTRY_VERIFY_WITH_TIMEOUT(audio.position() > 200, 10000);
    QVERIFY(audio.isPlaying());
    audio.stop();
    QVERIFY(!audio.isPlaying());
    const qint64 stoppedAt = audio.position();
    QTest::qWait(300);
    QCOMPARE(audio.position(), stoppedAt);
    audio.stop(); // harmless when nothing plays

    // The same file again right after a stop plays again.
    audio.play(kTone, 10);
    QTRY_VERIFY_WITH_TIMEOUT(audio.position() > 200, 10000);
    audio.stop();
}

void AudioServiceTest::audioSurvivesUnplayablePaths() {
    const QString noise = m_dir.path() + QStringLiteral("/noise.mp3");
    QByteArray bytes(4096, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131) ^ 0x5a);
    writeFile(noise, bytes);

    QtAudioService audio;
    for (const QString& path :
         {noise, m_dir.path(), m_dir.path() + QStringLiteral("/none.mp3"), QString()}) {
        audio.play(path, 10);
        QTest::qWait(300); // let the player find out
        audio.stop();
        QVERIFY(!audio.isPlaying());
    }
    // Still able to play afterwards.
    audio.play(kTone, 1);
    QTRY_VERIFY_WITH_TIMEOUT(audio.position() > 200, 10000);
    audio.stop();
}

void AudioServiceTest::lazyAudioLoadsTheModuleOnFirstPreview() {
    LazyAudioService audio({QStringLiteral(TESSAROON_AUDIO_MODULE)});
    audio.stop();
    audio.play(QString(), 1); // stopping needs no player
    QVERIFY(!audio.isLoaded());
    audio.play(kTone, 10);
    QVERIFY(audio.isLoaded());
    QTRY_VERIFY_WITH_TIMEOUT(audio.position() > 200, 10000);
    QVERIFY(audio.isPlaying());
    audio.stop();
    QVERIFY(!audio.isPlaying());
}

void AudioServiceTest::lazyAudioWithoutModulePlaysNothing() {
    LazyAudioService audio({m_dir.path() + QStringLiteral("/missing/tessaroon_audio"), kTone});
    audio.play(kTone, 10);
    QVERIFY(!audio.isLoaded());
    audio.play(kTone, 10); // tried once, not again for every preview
    QTest::qWait(300);
    QVERIFY(!audio.isPlaying());
    QCOMPARE(audio.position(), qint64(0));
    audio.stop();
}

QTEST_MAIN(AudioServiceTest)
#include "test_audio_service.moc"
