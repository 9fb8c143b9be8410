// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Measuring loudness, and shifting an MP3's gain without re-encoding it.

#include "core/FileDigest.h"
#include "core/LoudnessCache.h"
#include "core/Mp3GainChange.h"
#include "platform/Mp3Decoder.h"
#include "platform/MpegFrames.h"
#include "platform/MpegSideInfo.h"
#include "session/Texts.h"
#include "support/EncodedSignal.h"
#include "support/GameFixture.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <vector>

namespace {
std::vector<float> decodeFloats(const QString& path) {
    Mp3Decoder decoder;
    if (!decoder.open(path, Mp3Decoder::Samples::Float32))
        return {};
    std::vector<float> samples;
    std::vector<float> block(4096);
    for (qint64 got; (got = decoder.read(reinterpret_cast<char*>(block.data()),
                                         qint64(block.size() * sizeof(float)))) > 0;)
        samples.insert(samples.end(), block.begin(), block.begin() + got / qint64(sizeof(float)));
    return samples;
}

QByteArray withPatches(QByteArray bytes, const BytePatches& patches) {
    ApplyBytePatches(patches, 0, bytes.data(), bytes.size());
    return bytes;
}

// The bytes of the file before its first frame (an ID3v2 tag) and after its
// audio (ID3v1 and APE tags), as this test made them.
qint64 firstFrameOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const std::optional<MpegStreamStart> stream = FindMpegStream(file);
    return stream ? stream->offset : -1;
}

// How many frames of a CRC-protected file carry a CRC that does not match
// their header and side information (polynomial 0x8005, start 0xFFFF); -1
// when the file is not protected. Checked on LAME's own output first, so this
// is known to compute what encoders write.
int badCrcs(const QByteArray& bytes, qint64 first) {
    static constexpr int kBitrates[2][16] = {
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
    static constexpr int kRates[4][3] = {
        {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    int bad = 0;
    bool protectedFrames = false;
    for (qint64 at = first; at + 4 <= bytes.size();) {
        const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + at);
        if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
            break;
        const int version = (p[1] >> 3) & 3;
        const bool mpeg1 = version == 3;
        const bool mono = ((p[3] >> 6) & 3) == 3;
        const int length = (mpeg1 ? 144 : 72) * kBitrates[mpeg1 ? 0 : 1][p[2] >> 4] * 1000 /
                               kRates[version][(p[2] >> 2) & 3] +
                           ((p[2] >> 1) & 1);
        if ((p[1] & 1) == 0 && at + length <= bytes.size()) {
            protectedFrames = true;
            const int side = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
            quint16 crc = 0xFFFF;
            auto add = [&crc](uchar byte) {
                for (int i = 7; i >= 0; --i) {
                    const bool top = crc & 0x8000;
                    crc = quint16(crc << 1);
                    if (top != bool((byte >> i) & 1))
                        crc ^= 0x8005;
                }
            };
            add(p[2]);
            add(p[3]);
            for (int i = 0; i < side; ++i)
                add(p[6 + i]);
            if (crc != (quint16(p[4]) << 8 | p[5]))
                ++bad;
        }
        at += length;
    }
    return protectedFrames ? bad : -1;
}

// An APE tag (version 2, one item) as tag editors append it.
QByteArray apeTag() {
    const QByteArray item =
        QByteArray("\x05\x00\x00\x00\x00\x00\x00\x00", 8) + "Title" + QByteArray(1, '\0') + "Tessa";
    QByteArray footer("APETAGEX");
    auto le32 = [](quint32 v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char((v >> (8 * i)) & 0xFF);
        return b;
    };
    footer +=
        le32(2000) + le32(quint32(item.size() + 32)) + le32(1) + le32(0) + QByteArray(8, '\0');
    return item + footer;
}

// A Lyrics3 v2 tag: fields, the size of them in six digits, LYRICS200.
QByteArray lyrics3Tag() {
    const QByteArray fields = "LYRICSBEGIN" + QByteArray("IND00002") + "10" +
                              QByteArray("LYR00020") + "[00:01]\xff\xfb\x90 la la";
    return fields + QByteArray::number(fields.size()).rightJustified(6, '0') + "LYRICS200";
}

// An ID3v2.4 tag put at the end, with its footer ("3DI"), as v2.4 allows.
QByteArray appendedId3v24Tag() {
    const QByteArray frame = QByteArray("TIT2") + QByteArray("\x00\x00\x00\x06\x00\x00", 6) +
                             QByteArray("\x03", 1) + "Tessa";
    const QByteArray size("\x00\x00\x00", 3);
    const QByteArray flags("\x04\x00\x10", 3); // version 4.0, a footer
    return "ID3" + flags + size + char(frame.size()) + frame + "3DI" + flags + size +
           char(frame.size());
}
} // namespace

class LoudnessTest : public QObject {
    Q_OBJECT

private slots:
    void measuresKnownSignals_data();
    void measuresKnownSignals();
    void refusesWhatIsNotMpegAudio();
    void cacheMeasuresAFileOnce();
    void rememberedLoudnessIsFoundByContent();
    void unchangedFileIsNotHashedAgain_data();
    void unchangedFileIsNotHashedAgain();
    void unexpectedMemoryIsMeasuredAgain_data();
    void unexpectedMemoryIsMeasuredAgain();
    void stepsToMatch_data();
    void stepsToMatch();
    void gainChangeScalesEveryKindOfFrame_data();
    void gainChangeScalesEveryKindOfFrame();
    void anMp3WhoseFormatChangesKeepsItsSpeed_data();
    void anMp3WhoseFormatChangesKeepsItsSpeed();
    void gainChangeRefusesDamagedFrames_data();
    void gainChangeRefusesDamagedFrames();

private:
    QTemporaryDir m_dir;
};

void LoudnessTest::measuresKnownSignals_data() {
    QTest::addColumn<Signal>("signal");
    QTest::addColumn<QString>("bitrate");
    QTest::addColumn<double>("lufs");
    QTest::addColumn<double>("peak");
    // A 1 kHz sine at -20 dBFS is -20 LUFS on both channels, 3 dB less on
    // one; a mono file counts as the same signal on both speakers. (At the
    // highest bitrates LAME keeps a sine's level; at 128 kbit/s it loses
    // 0.4 dB, and 0.4 dB at the highest MPEG-2 bitrate too: there the level
    // is checked against the peak measured alongside.)
    QTest::newRow("stereo, both channels") << Signal{} << "320" << -20.0 << 0.1;
    QTest::newRow("stereo, left only") << Signal{.rightSilent = true} << "320" << -23.0 << 0.1;
    QTest::newRow("mono") << Signal{.stereo = false} << "320" << -20.0 << 0.1;
    QTest::newRow("-30 dBFS") << Signal{.levelDbfs = -30} << "320" << -30.0 << 0.0316;
    QTest::newRow("MPEG-2, 22.05 kHz") << Signal{.sampleRate = 22050} << "160" << -20.4 << 0.0955;
    QTest::newRow("silence") << Signal{.levelDbfs = -300} << "128" << -HUGE_VAL << 0.0;
}

void LoudnessTest::measuresKnownSignals() {
    QFETCH(Signal, signal);
    QFETCH(QString, bitrate);
    QFETCH(double, lufs);
    QFETCH(double, peak);
    const QString mp3 = m_dir.filePath(QStringLiteral("%1.mp3").arg(QTest::currentDataTag()));
    const QString error = encode(signal, mp3, {QStringLiteral("-b"), bitrate});
    QVERIFY2(error.isEmpty(), qPrintable(error));

    Loudness measured;
    QVERIFY(MeasureLoudness(mp3, measured).ok());
    if (std::isinf(lufs)) {
        QVERIFY(measured.silent());
        QCOMPARE(Texts::loudness(measured), QStringLiteral("静音"));
    } else {
        QVERIFY2(std::abs(measured.lufs - lufs) < 0.15, qPrintable(Texts::loudness(measured)));
        QCOMPARE(Texts::loudness(measured), QStringLiteral("%1 LUFS").arg(lufs, 0, 'f', 1));
        // A 1 kHz sine's loudness follows from its peak: -3.01 dB for one
        // channel of two.
        const double fromPeak = 20 * std::log10(measured.peak) - (signal.rightSilent ? 3.01 : 0);
        QVERIFY2(std::abs(measured.lufs - fromPeak) < 0.1,
                 qPrintable(QStringLiteral("%1 against %2").arg(measured.lufs).arg(fromPeak)));
    }
    QVERIFY2(std::abs(measured.peak - peak) < peak * 0.05 + 1e-4,
             qPrintable(QString::number(measured.peak)));
}

void LoudnessTest::refusesWhatIsNotMpegAudio() {
    const QString text = m_dir.filePath(QStringLiteral("notes.mp3"));
    QVERIFY(writeFile(text, QByteArray(5000, 'x')));
    Loudness measured;
    QCOMPARE(MeasureLoudness(text, measured).failure, Failure::NotMp3);
    QCOMPARE(MeasureLoudness(m_dir.filePath(QStringLiteral("none.mp3")), measured).failure,
             Failure::TrackUnreadable);
    QCOMPARE(MeasureLoudness(m_dir.path(), measured).failure, Failure::TrackUnreadable);
    const QString mp3 = m_dir.filePath(QStringLiteral("cancel.mp3"));
    QCOMPARE(encode(Signal{}, mp3), QString());
    QCOMPARE(MeasureLoudness(mp3, measured, [] { return false; }).failure, Failure::Cancelled);
}

void LoudnessTest::cacheMeasuresAFileOnce() {
    const QString mp3 = m_dir.filePath(QStringLiteral("cached.mp3"));
    QCOMPARE(encode(Signal{.levelDbfs = -12}, mp3), QString());
    LoudnessCache cache;
    QVERIFY(!cache.find(mp3));
    Loudness first;
    QVERIFY(cache.measure(mp3, first).ok());
    QVERIFY(cache.find(mp3));
    // Known now: no decoding, so even a caller that says stop gets it.
    Loudness again;
    QVERIFY(cache.measure(mp3, again, [] { return false; }).ok());
    QCOMPARE(again.lufs, first.lufs);

    // A changed file is measured anew.
    QCOMPARE(encode(Signal{.levelDbfs = -30}, mp3), QString());
    QFile(mp3).open(QIODevice::Append); // a new modification time is not enough on its own
    QFile touched(mp3);
    QVERIFY(touched.open(QIODevice::ReadWrite));
    QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                QFileDevice::FileModificationTime));
    touched.close();
    QVERIFY(!cache.find(mp3));
    Loudness changed;
    QVERIFY(cache.measure(mp3, changed).ok());
    QVERIFY(changed.lufs < first.lufs - 15);
}

// A file measured once is known by its bytes in every later run, on any path.
void LoudnessTest::rememberedLoudnessIsFoundByContent() {
    const QString folder = m_dir.filePath(QStringLiteral("remembered"));
    const QString mp3 = m_dir.filePath(QStringLiteral("game-track.mp3"));
    QCOMPARE(encode(Signal{.levelDbfs = -12}, mp3), QString());
    Loudness first;
    {
        LoudnessCache cache;
        cache.rememberIn(folder);
        QVERIFY(cache.measure(mp3, first).ok());
    }
    const QString copy = m_dir.filePath(QStringLiteral("elsewhere/same-bytes.mp3"));
    QVERIFY(writeFile(copy, readFile(mp3)));
    LoudnessCache later;
    later.rememberIn(folder);
    Loudness again;
    // Hashing the small file asks once whether to go on; decoding it would
    // ask again for every block.
    int asked = 0;
    QVERIFY(later.measure(copy, again, [&] { return ++asked > 0; }).ok());
    QCOMPARE(asked, 1);
    QCOMPARE(again.lufs, first.lufs);
    QCOMPARE(again.peak, first.peak);

    // What is remembered is what is answered: not decoded again.
    QString sha256;
    QVERIFY(Sha256OfFile(mp3, sha256).ok());
    QVERIFY(writeFile(folder + u'/' + sha256, "-31.5 0.25\n"));
    LoudnessCache third;
    third.rememberIn(folder);
    Loudness recalled;
    QVERIFY(third.measure(copy, recalled).ok());
    QCOMPARE(recalled.lufs, -31.5);
    QCOMPARE(recalled.peak, 0.25);
    // Without a folder, nothing is remembered across runs.
    Loudness plain;
    QVERIFY(LoudnessCache().measure(copy, plain).ok());
    QCOMPARE(plain.lufs, first.lufs);
}

// A file measured before and unchanged since is known by its path in a later
// run without being read at all; one changed since, or whose record says
// anything unexpected, is hashed (and known by its bytes) again.
void LoudnessTest::unchangedFileIsNotHashedAgain_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("asked");
    QTest::newRow("unchanged") << QString() << 0;
    QTest::newRow("touched since") << QStringLiteral("touch") << 1;
    QTest::newRow("record of words") << QStringLiteral("words") << 1;
    QTest::newRow("record of another file") << QStringLiteral("other") << 1;
    QTest::newRow("a folder in its place") << QStringLiteral("folder") << 1;
}

void LoudnessTest::unchangedFileIsNotHashedAgain() {
    QFETCH(QString, change);
    QFETCH(int, asked);
    const QString folder =
        m_dir.filePath(QStringLiteral("paths-%1").arg(QTest::currentDataTag()).replace(u' ', u'-'));
    const QString mp3 = folder + QStringLiteral("-track.mp3");
    QCOMPARE(encode(Signal{.levelDbfs = -18}, mp3), QString());
    Loudness first;
    {
        LoudnessCache cache;
        cache.rememberIn(folder);
        QVERIFY(cache.measure(mp3, first).ok());
    }
    const QString record = folder + QStringLiteral("/paths/") +
                           Sha256OfBytes(QFileInfo(mp3).absoluteFilePath().toUtf8());
    QVERIFY(QFileInfo(record).isFile());
    if (change == u"touch") {
        QFile file(mp3);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                 QFileDevice::FileModificationTime));
    } else if (change == u"words") {
        QVERIFY(writeFile(record, "not a record\n"));
    } else if (change == u"other") {
        // Right in form, but of a file that is not this one.
        QByteArray words = readFile(record).trimmed();
        words[0] = words[0] == '1' ? '2' : '1';
        QVERIFY(writeFile(record, words + '\n'));
    } else if (change == u"folder") {
        QVERIFY(QFile::remove(record));
        QVERIFY(QDir().mkpath(record + QStringLiteral("/inside")));
    }
    LoudnessCache later;
    later.rememberIn(folder);
    Loudness again;
    int asks = 0;
    QVERIFY(later.measure(mp3, again, [&] { return ++asks > 0; }).ok());
    QCOMPARE(asks, asked);
    QCOMPARE(again.lufs, first.lufs);
}

void LoudnessTest::unexpectedMemoryIsMeasuredAgain_data() {
    QTest::addColumn<QByteArray>("remembered");
    QTest::addColumn<bool>("folder");
    QTest::newRow("words") << QByteArray("loud enough\n") << false;
    QTest::newRow("one number") << QByteArray("-14\n") << false;
    QTest::newRow("three numbers") << QByteArray("-14 0.5 1\n") << false;
    QTest::newRow("not a number") << QByteArray("nan 0.5\n") << false;
    QTest::newRow("infinite") << QByteArray("inf 0.5\n") << false;
    QTest::newRow("negative peak") << QByteArray("-14 -0.5\n") << false;
    QTest::newRow("beyond any loudness") << QByteArray("900 0.5\n") << false;
    QTest::newRow("too long") << QByteArray("-14 0.5") + QByteArray(4096, ' ') << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("a folder in its place") << QByteArray() << true;
}

void LoudnessTest::unexpectedMemoryIsMeasuredAgain() {
    QFETCH(QByteArray, remembered);
    QFETCH(bool, folder);
    const QString memory = m_dir.filePath(QStringLiteral("memory-%1").arg(QTest::currentDataTag()));
    const QString mp3 = m_dir.filePath(QStringLiteral("hostile.mp3"));
    QCOMPARE(encode(Signal{.levelDbfs = -12}, mp3), QString());
    Loudness truth;
    QVERIFY(MeasureLoudness(mp3, truth).ok());
    QString sha256;
    QVERIFY(Sha256OfFile(mp3, sha256).ok());
    const QString entry = memory + u'/' + sha256;
    QVERIFY(folder ? QDir().mkpath(entry + QStringLiteral("/inside"))
                   : writeFile(entry, remembered));

    LoudnessCache cache;
    cache.rememberIn(memory);
    Loudness measured;
    QVERIFY(cache.measure(mp3, measured).ok());
    QCOMPARE(measured.lufs, truth.lufs);
    QCOMPARE(measured.peak, truth.peak);
    // Measured again and remembered right this time.
    if (!folder)
        QVERIFY(readFile(entry).startsWith(QByteArray::number(truth.lufs, 'g', 17) + ' '));
}

void LoudnessTest::stepsToMatch_data() {
    QTest::addColumn<double>("targetLufs");
    QTest::addColumn<double>("songLufs");
    QTest::addColumn<double>("songPeak");
    QTest::addColumn<int>("steps");
    QTest::newRow("6 dB louder: four steps down") << -20.0 << -14.0 << 0.9 << -4;
    QTest::newRow("rounded to the nearest step") << -20.0 << -14.8 << 0.9 << -3;
    QTest::newRow("same level") << -18.0 << -18.2 << 0.5 << 0;
    QTest::newRow("12 dB quieter, room to grow") << -14.0 << -26.0 << 0.25 << 8;
    QTest::newRow("12 dB quieter, would clip: lowered") << -14.0 << -26.0 << 0.5 << 4;
    QTest::newRow("already at full scale") << -14.0 << -26.0 << 1.0 << 0;
    QTest::newRow("silent song") << -14.0 << -HUGE_VAL << 0.0 << 0;
    QTest::newRow("silent track") << -HUGE_VAL << -14.0 << 0.5 << 0;
}

void LoudnessTest::stepsToMatch() {
    QFETCH(double, targetLufs);
    QFETCH(double, songLufs);
    QFETCH(double, songPeak);
    QFETCH(int, steps);
    QCOMPARE(GainStepsToMatch(Loudness{targetLufs, 0.5}, Loudness{songLufs, songPeak}), steps);
}

void LoudnessTest::gainChangeScalesEveryKindOfFrame_data() {
    QTest::addColumn<Signal>("signal");
    QTest::addColumn<QStringList>("lameOptions");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QByteArray>("appended");
    QTest::newRow("MPEG-1 joint stereo, Info frame")
        << Signal{} << QStringList{QStringLiteral("-m"), QStringLiteral("j")} << -4 << QByteArray();
    // ffmpeg writes its Info frame as plain stereo before joint stereo frames.
    QTest::newRow("Info frame in another stereo mode")
        << Signal{} << QStringList{QStringLiteral("-m"), QStringLiteral("j")} << 2
        << QByteArray("info-as-stereo");
    QTest::newRow("MPEG-1 stereo with CRC, no Info frame")
        << Signal{} << QStringList{QStringLiteral("-p"), QStringLiteral("-t")} << 3 << QByteArray();
    QTest::newRow("MPEG-1 mono, VBR with a Xing frame")
        << Signal{.stereo = false} << QStringList{QStringLiteral("-V"), QStringLiteral("2")} << -2
        << QByteArray();
    QTest::newRow("MPEG-2 mono with CRC") << Signal{.sampleRate = 22050, .stereo = false}
                                          << QStringList{QStringLiteral("-p")} << 2 << QByteArray();
    QTest::newRow("MPEG-2.5 joint stereo")
        << Signal{.frequency = 440, .sampleRate = 11025}
        << QStringList{QStringLiteral("-m"), QStringLiteral("j")} << -5 << QByteArray();
    QTest::newRow("ID3v2 and ID3v1 tags")
        << Signal{}
        << QStringList{QStringLiteral("--tt"), QStringLiteral("Boss"),
                       QStringLiteral("--add-id3v2"), QStringLiteral("--pad-id3v2-size"),
                       QStringLiteral("300")}
        << -3 << QByteArray();
    QTest::newRow("APE tag before an ID3v1 tag")
        << Signal{} << QStringList{QStringLiteral("--tt"), QStringLiteral("Boss")} << 1 << apeTag();
    QTest::newRow("APE tag") << Signal{} << QStringList{QStringLiteral("-t")} << 2 << apeTag();
    // What follows the last frame and is no frame stays as it is.
    QTest::newRow("Lyrics3 v2 before an ID3v1 tag")
        << Signal{} << QStringList{QStringLiteral("--tt"), QStringLiteral("Boss")} << -2
        << lyrics3Tag();
    QTest::newRow("ID3v2.4 tag with a footer at the end")
        << Signal{} << QStringList{QStringLiteral("-t")} << 3 << appendedId3v24Tag();
    QTest::newRow("a few bytes of junk at the end")
        << Signal{} << QStringList{QStringLiteral("-t")} << -1 << QByteArray("\x12\x34junk!");
    // A granule without coded values may carry any gain, 0 too: lowering it
    // would clip, and the change would not undo.
    QTest::newRow("a silent granule at gain 0")
        << Signal{} << QStringList{QStringLiteral("-t")} << -3 << QByteArray("silent-granule");
}

void LoudnessTest::gainChangeScalesEveryKindOfFrame() {
    QFETCH(Signal, signal);
    QFETCH(QStringList, lameOptions);
    QFETCH(int, steps);
    QFETCH(QByteArray, appended);
    const QString source = m_dir.filePath(QStringLiteral("source.mp3"));
    const QString error = encode(signal, source, lameOptions);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    if (appended == "info-as-stereo") {
        QByteArray bytes = readFile(source);
        const qint64 info = firstFrameOf(source);
        bytes[info + 3] = char(uchar(bytes[info + 3]) & 0x3F); // channel mode 00
        QVERIFY(writeFile(source, bytes));
        appended.clear();
    } else if (appended == "silent-granule") {
        QByteArray bytes = readFile(source);
        qint64 at = firstFrameOf(source);
        for (int frame = 0; frame < 5; ++frame)
            at += ParseMpegFrameHeader(reinterpret_cast<const uchar*>(bytes.constData() + at))
                      ->length;
        const MpegFrameHeader header =
            *ParseMpegFrameHeader(reinterpret_cast<const uchar*>(bytes.constData() + at));
        auto* side = reinterpret_cast<uchar*>(bytes.data() + at + header.sideInfoOffset());
        const int granule = GranulesOf(header).start[0];
        // No coded bits, no big values, the lowest gain.
        WriteSideInfoBits(side, granule, kGranuleLengthBits, 0);
        WriteSideInfoBits(side, granule + kGranuleLengthBits, 9, 0);
        WriteSideInfoBits(side, granule + kGranuleGlobalGainBit, 8, 0);
        QVERIFY(writeFile(source, bytes));
        appended.clear();
    }
    // Tag editors put an APE tag before an ID3v1 tag.
    if (!appended.isEmpty()) {
        QByteArray bytes = readFile(source);
        const qint64 at = bytes.right(128).startsWith("TAG") ? bytes.size() - 128 : bytes.size();
        QVERIFY(writeFile(source, bytes.insert(at, appended)));
    }
    const QByteArray before = readFile(source);

    GainChange change;
    QVERIFY(PlanGainChange(source, steps, change).ok());
    QCOMPARE(change.steps, steps);
    QVERIFY(change.frames > 10);
    QCOMPARE(readFile(source), before); // the chosen file is never changed

    const QString result = m_dir.filePath(QStringLiteral("result.mp3"));
    const QByteArray after = withPatches(before, change.patches);
    QVERIFY(writeFile(result, after));
    QCOMPARE(after.size(), before.size());
    // Tags and the Xing/Info frame stay as they were: everything before the
    // first frame, the first frame when it is an Info frame, and the tail.
    const qint64 first = firstFrameOf(source);
    QVERIFY(first >= 0);
    QCOMPARE(after.left(first), before.left(first));
    const qint64 tags = (before.right(128).startsWith("TAG") ? 128 : 0) + appended.size();
    QCOMPARE(after.right(tags), before.right(tags));
    QVERIFY(change.patches.front().offset >= first);

    // Protected frames carry the CRC of their new side information.
    const bool protectedByCrc = lameOptions.contains(QStringLiteral("-p"));
    QCOMPARE(badCrcs(before, first), protectedByCrc ? 0 : -1);
    QCOMPARE(badCrcs(after, first), protectedByCrc ? 0 : -1);

    // Decoded, the result is the source scaled by 2^(steps/4), within the
    // decoder's rounding.
    const std::vector<float> original = decodeFloats(source);
    const std::vector<float> scaled = decodeFloats(result);
    QCOMPARE(scaled.size(), original.size());
    QVERIFY(original.size() > 10000);
    const double factor = std::pow(2.0, steps / 4.0);
    double worst = 0;
    for (size_t i = 0; i < original.size(); ++i)
        worst = std::max(worst, std::abs(scaled[i] - original[i] * factor));
    QVERIFY2(worst < 1e-4, qPrintable(QStringLiteral("off by %1").arg(worst)));

    // And back again: the reverse shift gives the original bytes.
    GainChange back;
    QVERIFY(PlanGainChange(result, -steps, back).ok());
    QCOMPARE(withPatches(after, back.patches), before);
}

// Two MP3s joined, the second of another rate or channel count: decoded
// whole in the first one's format, as long as both are, for the preview and
// the loudness alike.
void LoudnessTest::anMp3WhoseFormatChangesKeepsItsSpeed_data() {
    QTest::addColumn<Signal>("first");
    QTest::addColumn<Signal>("second");
    QTest::newRow("44.1 kHz stereo, then 22.05 kHz mono")
        << Signal{.seconds = 2} << Signal{.seconds = 2, .sampleRate = 22050, .stereo = false};
    QTest::newRow("22.05 kHz mono, then 48 kHz stereo")
        << Signal{.seconds = 2, .sampleRate = 22050, .stereo = false}
        << Signal{.seconds = 2, .sampleRate = 48000};
}
void LoudnessTest::anMp3WhoseFormatChangesKeepsItsSpeed() {
    QFETCH(Signal, first);
    QFETCH(Signal, second);
    const QString one = m_dir.filePath(QStringLiteral("one.mp3"));
    const QString two = m_dir.filePath(QStringLiteral("two.mp3"));
    for (const auto& [signal, path] : {std::pair{first, one}, std::pair{second, two}}) {
        const QString error = encode(signal, path, {QStringLiteral("-t")});
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    const QString joined = m_dir.filePath(QStringLiteral("joined.mp3"));
    QVERIFY(writeFile(joined, readFile(one) + readFile(two)));
    Mp3Decoder decoder;
    QVERIFY(decoder.open(joined, Mp3Decoder::Samples::Float32));
    QCOMPARE(decoder.sampleRate(), first.sampleRate);
    const int channels = first.stereo ? 2 : 1;
    QCOMPARE(decoder.channels(), channels);
    const qint64 frames = qint64(decodeFloats(joined).size()) / channels;
    const qint64 expected = qint64((first.seconds + second.seconds) * first.sampleRate);
    // Within the encoder's padding of two frames at each join.
    QVERIFY2(std::llabs(frames - expected) <= 4 * 1152,
             qPrintable(QStringLiteral("%1 frames, %2 expected").arg(frames).arg(expected)));
    Loudness loudness;
    QVERIFY(MeasureLoudness(joined, loudness).ok());
}

void LoudnessTest::gainChangeRefusesDamagedFrames_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("bytes that are no frame in the middle") << "middle";
    QTest::newRow("a frame of another sample rate") << "rate";
    QTest::newRow("not MPEG audio at all") << "text";
}

void LoudnessTest::gainChangeRefusesDamagedFrames() {
    QFETCH(QString, damage);
    const QString path = m_dir.filePath(QStringLiteral("damaged.mp3"));
    QCOMPARE(encode(Signal{}, path, {QStringLiteral("-t")}), QString());
    QByteArray bytes = readFile(path);
    const qint64 first = firstFrameOf(path);
    const qint64 middle = first + 417 * 40; // inside the 40th frame or so
    // The next frame header after `middle`.
    qint64 header = middle;
    while (!(uchar(bytes[header]) == 0xFF && (uchar(bytes[header + 1]) & 0xE0) == 0xE0))
        ++header;
    if (damage == QStringLiteral("middle"))
        bytes.replace(header, 4, "junk");
    else if (damage == QStringLiteral("rate"))
        bytes[header + 2] = char(uchar(bytes[header + 2]) ^ 0x04); // 44.1 -> 48 kHz
    else
        bytes = QByteArray(20000, 't');
    QVERIFY(writeFile(path, bytes));
    GainChange change;
    const Result refused = PlanGainChange(path, 2, change);
    QCOMPARE(refused.failure,
             damage == QStringLiteral("text") ? Failure::NotMp3 : Failure::FramesUnusable);
    QVERIFY(change.patches.empty());
}

QTEST_MAIN(LoudnessTest)
#include "test_loudness.moc"
