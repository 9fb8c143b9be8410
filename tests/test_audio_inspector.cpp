// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The MP3 check and the facts shown in the list.

#include "platform/TagLibAudioInspector.h"
#include "support/GameFixture.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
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
    void largeFilesAreDecidedFromTheirStart_data();
    void largeFilesAreDecidedFromTheirStart();
    void aHeadersFrameCountIsCheckedAgainstTheSize();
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
    // The name ends in .mp3 for each row, so only the content can tell the files apart.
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

// Whatever its size, a file is decided from its first frames: a check that
// scans a large file takes minutes on these (the 4 GiB one alone), and the
// suite's time limit fails it.
void AudioInspectorTest::largeFilesAreDecidedFromTheirStart_data() {
    QTest::addColumn<QByteArray>("head"); // written first
    QTest::addColumn<qint64>("zeros");    // then this many zero bytes, sparse
    QTest::addColumn<QByteArray>("tail"); // then this
    QTest::addColumn<bool>("isMp3");
    constexpr qint64 kMiB = 1024 * 1024;
    const QByteArray tone = readFile(kTone);
    QByteArray noise(64 * kMiB, '\0');
    // A fixed seed gives the same noise in each run; the count is of 4-byte words, 16,777,216 of
    // them.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    // An ID3v2 tag that says it is 5 MB long (its size is synchsafe: 7 bits a byte).
    const qint64 tagSize = 5 * 1000 * 1000;
    // The length is given because the text holds zero bytes, where a plain C string would end.
    QByteArray id3("ID3\x04\x00\x00", 6);
    // Appends the highest 7 bits first: 5,000,000 becomes 02 31 16 40 in hex, which is 2 * 2097152
    // + 49 * 16384 + 22 * 128 + 64. The size leaves out the 10 header bytes, so in the row that
    // uses it the tone starts at offset 5,000,010, right where the tag ends.
    for (int shift : {21, 14, 7, 0})
        id3.append(char((tagSize >> shift) & 0x7F));

    QTest::newRow("256 MiB of zeros") << QByteArray() << 256 * kMiB << QByteArray() << false;
    QTest::newRow("4 GiB of zeros") << QByteArray() << 4096 * kMiB << QByteArray() << false;
    QTest::newRow("64 MiB of noise") << noise << qint64(0) << QByteArray() << false;
    // The tone is whole but starts at offset 10,000,004, too far in to count: the answer must
    // still be no.
    QTest::newRow("10 MB of junk, then an MP3")
        << QByteArray("junk") << qint64(10 * 1000 * 1000) << tone << false;
    QTest::newRow("an ID3v2 tag of 5 MB, then an MP3") << id3 << tagSize << tone << true;
    QTest::newRow("an MP3, then 256 MiB of zeros") << tone << 256 * kMiB << QByteArray() << true;
}

void AudioInspectorTest::largeFilesAreDecidedFromTheirStart() {
    QFETCH(QByteArray, head);
    QFETCH(qint64, zeros);
    QFETCH(QByteArray, tail);
    QFETCH(bool, isMp3);
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("large.mp3")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(head), head.size());
    QVERIFY(file.resize(head.size() + zeros)); // a hole: no disk space taken
    // resize leaves the write position at the end of the head; without this seek the tail would
    // land at the start of the hole.
    QVERIFY(file.seek(head.size() + zeros));
    QCOMPARE(file.write(tail), tail.size());
    // Closing writes out what QFile still buffers, before the inspector opens the file by its
    // name.
    file.close();

    TagLibAudioInspector inspector;
    const AudioFileFacts facts = inspector.inspect(file.fileName());
    QCOMPARE(facts.isMpegAudio, isMp3);
    if (isMp3)
        QVERIFY(facts.lengthMs > 500);
}

// false-frame-count.mp3: one second of a sine encoded by lame -V 2, its
// Xing header's frame count set to 2^31 - 1 and the file cut to 1.5 KB. The
// length comes from the bytes and the frames' bit rate, not from the claim.
void AudioInspectorTest::aHeadersFrameCountIsCheckedAgainstTheSize() {
    TagLibAudioInspector inspector;
    const AudioFileFacts facts =
        inspector.inspect(QStringLiteral(TESSAROON_FIXTURES "/false-frame-count.mp3"));
    QVERIFY(facts.isMpegAudio);
    QVERIFY2(facts.lengthMs > 0 && facts.lengthMs < 10000,
             qPrintable(QString::number(facts.lengthMs)));
    QVERIFY2(facts.bitrateKbps >= 8, qPrintable(QString::number(facts.bitrateKbps)));
}

QTEST_GUILESS_MAIN(AudioInspectorTest)
#include "test_audio_inspector.moc"
