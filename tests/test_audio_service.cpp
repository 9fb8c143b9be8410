// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Decoding, playback through a real sound server, and loading the player on
// the first preview.

#include "app/QtUserInterfaceService.h"
#include "platform/LazyAudioService.h"
#include "platform/Mp3Decoder.h"
#include "platform/MpegFrames.h"
#include "platform/QtFileService.h"
#include "platform/SafeFileCopier.h"
#include "platform/SongDecoder.h"
#include "platform/TagLibAudioInspector.h"
#include "platform/player/DecodingAudioDevice.h"
#include "platform/player/SinkAudioService.h"
#include "support/EncodedSignal.h"
#include "support/SoundServer.h"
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
const QString kTagged = QStringLiteral(TESSAROON_FIXTURES "/tagged.mp3");

// Reads from the decoder's current position to its end. The loop stops at 0 and at a negative
// result alike, so a failed read shows only as a shorter result.
QByteArray decodeAll(Mp3Decoder& decoder) {
    QByteArray pcm;
    char block[5000]; // not a whole number of sample frames on purpose
    for (qint64 got; (got = decoder.read(block, sizeof block)) > 0;)
        pcm.append(block, got);
    return pcm;
}

// Repeatable bytes that make no song. 131 is odd, so the low byte takes all 256 values before it
// repeats: the first two are 0x5a and 0xd9 (0x83 ^ 0x5a).
QByteArray noiseBytes(qsizetype size) {
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131) ^ 0x5a);
    return bytes;
}
} // namespace

// Compares what the decoder, the device and the two audio services deliver with bytes and times
// worked out from the same songs. The tests go from decoding, through the device that repeats its
// passes, to playback on the sound server. They share that server and one temporary folder. Qt
// Test runs the slots in the order they are declared, which matters because the last one stops the
// server for good.
class AudioServiceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void decoderGivesTheWholeStreamAgainAfterRewind_data();
    void decoderGivesTheWholeStreamAgainAfterRewind();
    void decoderRefusesWhatIsNotMpegAudio_data();
    void decoderRefusesWhatIsNotMpegAudio();
    void deviceDeliversEveryPassThenEnds();
    void deviceDeliversSongsOfOtherFormats();
    void audioPlaysAndStops();
    void audioEndsAfterItsPasses_data();
    void audioEndsAfterItsPasses();
    void audioSurvivesUnplayablePaths();
    void lazyAudioLoadsTheModuleOnFirstPreview();
    void lazyAudioWithoutModulePlaysNothing();
    // Ends the suite's sound server: keep it last.
    void soundServerGoingAwayEndsPlayback();

private:
    // Built with the suite object, before a test opens a sink: outside Windows its constructor
    // sets PULSE_SERVER for this process, and a player that connected earlier would miss it.
    SoundServer m_sound;
    QTemporaryDir m_dir;
};

// Qt Test runs this first and, when it fails, runs none of the tests, those that need no sound
// included.
void AudioServiceTest::initTestCase() {
    QVERIFY2(m_sound.error().isEmpty(), qPrintable(m_sound.error()));
}

void AudioServiceTest::decoderGivesTheWholeStreamAgainAfterRewind_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << kTone;
    QTest::newRow("ID3v2 tag with a picture") << kTagged;
}

void AudioServiceTest::decoderGivesTheWholeStreamAgainAfterRewind() {
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::optional<MpegStreamStart> stream = FindMpegStream(file);
    QVERIFY(stream);

    Mp3Decoder decoder;
    QVERIFY(decoder.open(path));
    QCOMPARE(decoder.sampleRate(), stream->sampleRate);
    const QByteArray first = decodeAll(decoder);
    QVERIFY(decoder.atEnd());
    // Every frame's samples, less at most the encoder's delay and padding
    // (gapless playback drops them), and nothing of a frame cut in two.
    const qint64 samples = first.size() / decoder.bytesPerFrame();
    QCOMPARE(first.size() % decoder.bytesPerFrame(), 0);
    // The count comes from the stream when it gives one, else from the samples, rounded down to
    // whole frames. With 40 frames of 1152 samples, for example, the check accepts 43,776 to
    // 46,080 samples.
    const qint64 frames = stream->frames > 0 ? stream->frames : samples / stream->samplesPerFrame;
    QVERIFY2(samples <= frames * stream->samplesPerFrame &&
                 samples >= (frames - 2) * stream->samplesPerFrame,
             qPrintable(QStringLiteral("%1 samples from %2 frames").arg(samples).arg(frames)));
    QVERIFY(first.count('\0') < first.size()); // a tone, not silence

    // The decoder stands at its end here, so an equal second pass shows that rewind clears that
    // state and loses no samples at the start.
    QVERIFY(decoder.rewind());
    QCOMPARE(decodeAll(decoder), first);
}

void AudioServiceTest::decoderRefusesWhatIsNotMpegAudio_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("noise") << "noise.mp3" << noiseBytes(4096);
    QTest::newRow("empty") << "empty.mp3" << QByteArray();
    QFile tagged(kTagged);
    QVERIFY(tagged.open(QIODevice::ReadOnly));
    const std::optional<MpegStreamStart> stream = FindMpegStream(tagged);
    // An offset above 0 proves that something stands before the first frame; without it the next
    // row would only repeat the empty file.
    QVERIFY(stream && stream->offset > 0);
    QTest::newRow("a tag and nothing else") << "tag.mp3" << readFile(kTagged).left(stream->offset);
    QTest::newRow("a tag and two frames")
        << "short.mp3" << readFile(kTagged).left(stream->offset + 800);
    QTest::newRow("missing") << "" << QByteArray();
    QTest::newRow("a folder") << "." << QByteArray();
}

void AudioServiceTest::decoderRefusesWhatIsNotMpegAudio() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QString path = m_dir.filePath(name);
    // A row without a name stands for a path where nothing was written, and "." for the shared
    // folder itself; neither gets a file.
    if (name.isEmpty())
        path = m_dir.filePath(QStringLiteral("none.mp3"));
    else if (name != QStringLiteral("."))
        QVERIFY(writeFile(path, bytes));
    Mp3Decoder decoder;
    QVERIFY(!decoder.open(path));
    char block[4096];
    QCOMPARE(decoder.read(block, sizeof block), qint64(0));
    DecodingAudioDevice device;
    QVERIFY(!device.start(path, 10));
}

void AudioServiceTest::deviceDeliversEveryPassThenEnds() {
    Mp3Decoder decoder;
    QVERIFY(decoder.open(kTone));
    const QByteArray pass = decodeAll(decoder);

    DecodingAudioDevice device;
    QVERIFY(device.start(kTone, 3));
    QCOMPARE(device.format().sampleRate(), decoder.sampleRate());
    QCOMPARE(device.format().channelCount(), decoder.channels());
    QByteArray played;
    char block[3000];
    for (;;) {
        const qint64 got = device.read(block, sizeof block);
        QVERIFY(got >= 0);
        if (got == 0)
            break; // only at the end
        played.append(block, got);
    }
    QVERIFY(device.atEnd());
    // Nothing may be added or lost where one pass joins the next; the 3000-byte reads need not
    // stop at those joins.
    QCOMPARE(played, pass + pass + pass);
    QCOMPARE(device.delivered(), played.size());
    // Once ended it stays ended: a further read must not begin a fourth pass.
    QCOMPARE(device.read(block, sizeof block), qint64(0));
}

// A song of another format plays through FFmpeg at its own rate and
// channels: a WAV's samples come out as they are, pass after pass.
void AudioServiceTest::deviceDeliversSongsOfOtherFormats() {
    if (!SongDecoder::available())
        QSKIP("this build plays MP3 only");
    // Half a second at 22,050 Hz in one channel is 11,025 samples; a device that assumed 44,100 Hz
    // or stereo would fail the format checks below.
    const Signal signal{
        .frequency = 440, .levelDbfs = -10, .seconds = 0.5, .sampleRate = 22050, .stereo = false};
    const QString wav = m_dir.filePath(QStringLiteral("song.wav"));
    QVERIFY(writeWav(signal, wav));
    DecodingAudioDevice device;
    QVERIFY(device.start(wav, 2));
    QCOMPARE(device.format().sampleRate(), 22050);
    QCOMPARE(device.format().channelCount(), 1);
    QByteArray played;
    char block[3001];
    for (;;) {
        const qint64 got = device.read(block, sizeof block);
        QVERIFY(got >= 0);
        if (got == 0)
            break;
        played.append(block, got);
    }
    const QByteArray pcm = pcmOf(signal);
    // The size is compared first, so a wrong length is reported as two numbers; QVERIFY then
    // compares the bytes without printing them.
    QCOMPARE(played.size(), 2 * pcm.size());
    QVERIFY(played == pcm + pcm);
}

void AudioServiceTest::audioPlaysAndStops() {
    if (const QString reason = m_sound.cannotPlay(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    SinkAudioService audio;
    audio.play(kTone, 10);
    QTRY_VERIFY_WITH_TIMEOUT(audio.position() > 200, 10000);
    QVERIFY(audio.isPlaying());
    QVERIFY(audio.firstAudioAt() > 0);
    // The position is the sink's: it goes on rising as the sink plays.
    const qint64 earlier = audio.position();
    QTRY_VERIFY_WITH_TIMEOUT(audio.position() > earlier + 100, 10000);
    audio.stop();
    QVERIFY(!audio.isPlaying());
    // Stopping keeps the position instead of clearing it; the next play sets it back to 0, and
    // does so before the event loop runs again.
    const qint64 stoppedAt = audio.position();
    QTest::qWait(300);
    QCOMPARE(audio.position(), stoppedAt);
    audio.stop(); // harmless when nothing plays

    // The same file again right after a stop plays again, from the start.
    audio.play(kTone, 10);
    QCOMPARE(audio.position(), qint64(0));
    QTRY_VERIFY_WITH_TIMEOUT(audio.position() > 200, 10000);
    audio.stop();
}

void AudioServiceTest::audioEndsAfterItsPasses_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("passes");
    QTest::newRow("twice") << kTone << 2;
    // Shorter than what the sound server waits for before it starts playing.
    QTest::newRow("a third of a second, once") << m_dir.filePath(QStringLiteral("third.mp3")) << 1;
}

void AudioServiceTest::audioEndsAfterItsPasses() {
    if (const QString reason = m_sound.cannotPlay(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    QFETCH(QString, path);
    QFETCH(int, passes);
    // Only the short song can be absent, as its row names a path that nothing has written yet. It
    // is cut from the tagged MP3: what stands before the first frame, plus 6,000 bytes of the
    // stream.
    if (!QFileInfo::exists(path)) {
        QFile tagged(kTagged);
        QVERIFY(tagged.open(QIODevice::ReadOnly));
        const std::optional<MpegStreamStart> stream = FindMpegStream(tagged);
        QVERIFY(stream);
        QVERIFY(writeFile(path, readFile(kTagged).left(stream->offset + 6000)));
    }
    Mp3Decoder decoder;
    QVERIFY(decoder.open(path));
    const qint64 passBytes = decodeAll(decoder).size();
    QVERIFY(passBytes > 0);
    // Multiplies before it divides, since integer division drops the rest. Two passes of 176,400
    // bytes with 4-byte frames at 44,100 Hz, for example, give 2000 ms. What is still lost is
    // under a millisecond, which the last check allows for.
    const qint64 expectedMs =
        passes * passBytes * 1000 / decoder.bytesPerFrame() / decoder.sampleRate();

    SinkAudioService audio;
    audio.play(path, passes);
    // Waits for the first sound before the end, or a player that has not started could pass for
    // one that has finished.
    QTRY_VERIFY_WITH_TIMEOUT(audio.firstAudioAt() > 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!audio.isPlaying(), 20000);
    // Played to the last sample, and no further.
    QVERIFY2(qAbs(audio.position() - expectedMs) <= 1,
             qPrintable(QStringLiteral("%1 ms of %2").arg(audio.position()).arg(expectedMs)));
}

void AudioServiceTest::audioSurvivesUnplayablePaths() {
    if (const QString reason = m_sound.cannotPlay(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    const QString noise = m_dir.filePath(QStringLiteral("noise.mp3"));
    QVERIFY(writeFile(noise, noiseBytes(4096)));

    SinkAudioService audio;
    // A file without frames, a folder, a path with no file and an empty path go through one
    // service in turn, so a refusal must not spoil the next call.
    for (const QString& path :
         {noise, m_dir.path(), m_dir.filePath(QStringLiteral("none.mp3")), QString()}) {
        audio.play(path, 10);
        QTest::qWait(300); // let the player find out
        QVERIFY(!audio.isPlaying());
        QCOMPARE(audio.firstAudioAt(), qint64(0));
        audio.stop();
    }
    // Still able to play afterwards.
    audio.play(kTone, 1);
    QTRY_VERIFY_WITH_TIMEOUT(audio.position() > 200, 10000);
    audio.stop();
}

void AudioServiceTest::lazyAudioLoadsTheModuleOnFirstPreview() {
    if (const QString reason = m_sound.cannotPlay(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    LazyAudioService audio({QStringLiteral(TESSAROON_AUDIO_MODULE)});
    audio.stop();
    audio.play(QString(), 1); // stopping needs no player
    QVERIFY(!audio.isLoaded());
    audio.play(kTone, 10);
    // Checked with no wait, so loading has to be done by the time play returns.
    QVERIFY(audio.isLoaded());
    QTRY_VERIFY_WITH_TIMEOUT(audio.position() > 200, 10000);
    QVERIFY(audio.isPlaying());
    audio.stop();
    QVERIFY(!audio.isPlaying());
}

void AudioServiceTest::lazyAudioWithoutModulePlaysNothing() {
    // One path lies in a folder that does not exist; the other names a file that is there but is
    // an MP3 and no library. Neither may count as loaded.
    LazyAudioService audio({m_dir.path() + QStringLiteral("/missing/tessaroon_audio"), kTone});
    audio.play(kTone, 10);
    QVERIFY(!audio.isLoaded());
    audio.play(kTone, 10); // tried once, not again for every preview
    QTest::qWait(300);
    QVERIFY(!audio.isPlaying());
    QCOMPARE(audio.position(), qint64(0));
    audio.stop();
}

void AudioServiceTest::soundServerGoingAwayEndsPlayback() {
    if (const QString reason = m_sound.cannotPlay(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    if (!m_sound.canStop())
        QSKIP("Wine's sound server is started before Wine and outlives the suite");
    SinkAudioService audio;
    audio.play(kTone, 10);
    QTRY_VERIFY_WITH_TIMEOUT(audio.position() > 200, 10000);
    // Waits for the server process to end, so what is tried next is how the player finds out by
    // itself while the event loop runs.
    m_sound.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!audio.isPlaying(), 10000);
    // Asking again, with nobody to play to, is quietly nothing.
    audio.play(kTone, 10);
    QTest::qWait(300);
    audio.stop();
    QVERIFY(!audio.isPlaying());
}

// Supplies the program's main. The .moc file is included below because the class with Q_OBJECT is
// declared in this .cpp and not in a header.
QTEST_MAIN(AudioServiceTest)
#include "test_audio_service.moc"
