// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Songs of any format fitted to a game track's format: what a file holds as
// read from its frames or its container, and the MP3 written from it.
#include "core/BackgroundJob.h"
#include "core/LoudnessCache.h"
#include "core/SongEdit.h"
#include "core/SongEditStore.h"
#include "core/SongFitting.h"
#include "core/TrackOperations.h"
#include "core/store/OriginalsStore.h"
#include "platform/Mp3Encoder.h"
#include "platform/QtFileService.h"
#include "platform/SafeFileCopier.h"
#include "platform/SongDecoder.h"
#include "platform/SongReader.h"
#include "platform/TagLibAudioInspector.h"
#include "session/GameSession.h"
#include "session/MusicPacks.h"
#include "session/Texts.h"
#include "support/EncodedSignal.h"
#include "support/GameFixture.h"
#include "support/SongMaker.h"
#include "support/StoreQueries.h"

#include <QDataStream>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <mpg123.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <utility>

namespace {
constexpr double kSeconds = 4.0;

// A 440 Hz sine with a softer 660 Hz one beside it, made by ffmpeg into
// `name` with `codec` options; an empty result means it was made.
QString makeSong(const QString& path, int rate, int channels, const QStringList& codec) {
    return SongMaker::make(
        QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("aevalsrc=0.3*sin(440*2*PI*t)+0.1*sin(660*2*PI*t):s=%1:d=%2")
                        .arg(rate)
                        .arg(kSeconds),
                    QStringLiteral("-ac"), QString::number(channels)} +
            codec,
        path);
}

// Makes a song with ffmpeg, or skips the test where there is none.
#define MAKE_SONG(...)                                                                             \
    do {                                                                                           \
        if (SongMaker::program().isEmpty())                                                        \
            QSKIP("no ffmpeg here to make songs with");                                            \
        const QString made = makeSong(__VA_ARGS__);                                                \
        QVERIFY2(made.isEmpty(), qPrintable(made));                                                \
    } while (false)

// Sample frames per channel the decoder gives for `path` at `rate`.
qint64 decodedFrames(const QString& path, int rate, int channels) {
    qint64 frames = 0;
    const Result decoded = SongDecoder::decode(path, rate, channels, [&](const float*, int n) {
        frames += n;
        return true;
    });
    return decoded.ok() ? frames : -1;
}

// The samples the decoder gives for `path` at 44.1 kHz in one channel; none
// when it cannot be decoded.
std::vector<float> decodedMono(const QString& path) {
    std::vector<float> samples;
    const Result decoded = SongDecoder::decode(path, 44100, 1, [&](const float* s, int n) {
        samples.insert(samples.end(), s, s + n);
        return true;
    });
    return decoded.ok() ? samples : std::vector<float>{};
}
// The samples of `path` in its first channel as a player that ignores LAME's
// tag plays them: every frame whole, the encoder's delay and padding too.
std::vector<float> decodedIgnoringTheTag(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (!handle)
        return {};
    mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT, 0);
    std::vector<float> samples;
    if (mpg123_open_feed(handle) == MPG123_OK &&
        mpg123_feed(handle, reinterpret_cast<const unsigned char*>(bytes.constData()),
                    size_t(bytes.size())) == MPG123_OK) {
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        std::vector<unsigned char> block(1 << 16);
        for (;;) {
            size_t done = 0;
            const int rc = mpg123_read(handle, block.data(), block.size(), &done);
            if (rc == MPG123_NEW_FORMAT) {
                mpg123_getformat(handle, &rate, &channels, &encoding);
                continue;
            }
            const auto* floats = reinterpret_cast<const float*>(block.data());
            for (size_t i = 0; channels > 0 && i < done / sizeof(float); i += size_t(channels))
                samples.push_back(floats[i]);
            if (rc != MPG123_OK)
                break;
        }
    }
    mpg123_delete(handle);
    return samples;
}

// A game whose battle.mp3 holds a tone of `seconds` (as a game's track is
// encoded), a folder for songs beside it, and the operations over a store of
// its own: what the edit and fit suites replace tracks in.
struct ReplacementScene {
    GameFixture fixture;
    OriginalsStore store{fixture.path(QStringLiteral("data/originals"))};
    SafeFileCopier copier;
    TagLibAudioInspector inspector;
    TrackOperations operations{copier, inspector, store};

    // Why the game could not be made; empty once it is.
    QString makeGame(double seconds) {
        fixture.makeGame(QStringLiteral("orvendel"), {{QStringLiteral("battle.mp3"), mp3Bytes()}});
        if (!QDir().mkpath(fixture.path(QStringLiteral("songs"))))
            return QStringLiteral("no songs folder");
        return encode(Signal{.levelDbfs = -20, .seconds = seconds}, fixture.track());
    }
    GameTrack track() const {
        return {fixture.game(), fixture.music(), QStringLiteral("battle.mp3")};
    }
    QString song(const QString& name) const {
        return fixture.path(QStringLiteral("songs/") + name);
    }
    Result replace(const QString& song, const ReplaceOptions& options, ReplaceReport& report) {
        JobProgress job;
        return operations.replace(track(), song, job, options, &report);
    }
};
} // namespace

class SongFittingTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        if (!SongDecoder::available() || !Mp3Encoder::available())
            QSKIP("this build reads and writes MP3 only");
    }

    // What the probe says of each kind of file: an MP3 from its frames (a
    // constant or a variable rate), anything else from its container.
    void readsWhatEachSongHolds_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QStringList>("codec");
        QTest::addColumn<bool>("isMp3");
        QTest::addColumn<QString>("mode"); // CBR, VBR or the codec's name
        const QStringList mp3{QStringLiteral("-c:a"), QStringLiteral("libmp3lame")};
        QTest::newRow("FLAC 48 kHz")
            << "song.flac" << 48000 << 2 << QStringList{} << false << "flac";
        QTest::newRow("WAV mono 22 kHz")
            << "song.wav" << 22050 << 1 << QStringList{} << false << "pcm_s16le";
        QTest::newRow("Ogg Vorbis")
            << "song.ogg" << 44100 << 2
            << QStringList{QStringLiteral("-c:a"), QStringLiteral("libvorbis")} << false
            << "vorbis";
        QTest::newRow("Opus") << "song.opus" << 48000 << 2 << QStringList{} << false << "opus";
        QTest::newRow("M4A AAC") << "song.m4a" << 44100 << 2 << QStringList{} << false << "aac";
        QTest::newRow("AIFF") << "song.aiff" << 44100 << 2 << QStringList{} << false << "pcm_s16be";
        QTest::newRow("MP3 CBR 48 kHz")
            << "cbr.mp3" << 48000 << 2
            << (mp3 + QStringList{QStringLiteral("-b:a"), QStringLiteral("160k")}) << true << "CBR";
        QTest::newRow("MP3 VBR mono")
            << "vbr.mp3" << 44100 << 1
            << (mp3 + QStringList{QStringLiteral("-q:a"), QStringLiteral("2")}) << true << "VBR";
    }
    void readsWhatEachSongHolds() {
        QFETCH(QString, name);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(QStringList, codec);
        QFETCH(bool, isMp3);
        QFETCH(QString, mode);
        QTemporaryDir dir;
        const QString song = dir.filePath(name);
        MAKE_SONG(song, rate, channels, codec);

        SongFit fit;
        const Result checked = CheckSongFit(song, {44100, 2, 192}, fit);
        QVERIFY2(checked.ok(), qPrintable(checked.detail));
        QCOMPARE(fit.isMp3, isMp3);
        QCOMPARE(fit.song.sampleRate, rate);
        QCOMPARE(fit.song.channels, channels);
        QCOMPARE(fit.matches, isMp3 && rate == 44100 && channels == 2);
        if (isMp3) {
            Mp3Format format;
            QVERIFY(ReadMp3Format(song, format).ok());
            QCOMPARE(format.variable ? QStringLiteral("VBR") : QStringLiteral("CBR"), mode);
            if (!format.variable)
                QCOMPARE(format.bitrateKbps, 160);
        } else {
            QCOMPARE(fit.song.codec, mode);
            Mp3Format format;
            QCOMPARE(ReadMp3Format(song, format).failure, Failure::NotMp3);
        }
    }

    // Each format fitted to a track of another rate and layout: the MP3
    // written has the track's format, the song's length (LAME's tag says what
    // the encoder added, so decoders trim it) and the song's loudness.
    void convertsToTheTracksFormat_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("targetRate");
        QTest::addColumn<int>("targetChannels");
        QTest::addColumn<int>("targetKbps");
        QTest::newRow("FLAC 48 kHz to 44.1 kHz CBR") << "a.flac" << 48000 << 2 << 44100 << 2 << 192;
        QTest::newRow("WAV mono to stereo") << "b.wav" << 22050 << 1 << 44100 << 2 << 128;
        QTest::newRow("Ogg to mono VBR") << "c.ogg" << 44100 << 2 << 44100 << 1 << 0;
        QTest::newRow("M4A to 48 kHz") << "d.m4a" << 44100 << 2 << 48000 << 2 << 256;
        QTest::newRow("Opus to 44.1 kHz VBR") << "e.opus" << 48000 << 2 << 44100 << 2 << 0;
    }
    void convertsToTheTracksFormat() {
        QFETCH(QString, name);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, targetRate);
        QFETCH(int, targetChannels);
        QFETCH(int, targetKbps);
        QTemporaryDir dir;
        const QString song = dir.filePath(name);
        const QStringList codec =
            name.endsWith(QStringLiteral(".ogg"))
                ? QStringList{QStringLiteral("-c:a"), QStringLiteral("libvorbis")}
                : QStringList{};
        MAKE_SONG(song, rate, channels, codec);
        const QString written = dir.filePath(QStringLiteral("out.mp3"));
        QFile out(written);
        QVERIFY(out.open(QIODevice::ReadWrite));
        const Result converted =
            ConvertSong(song, {targetRate, targetChannels, targetKbps}, 1.0, out);
        out.close();
        QVERIFY2(converted.ok(), qPrintable(converted.detail));

        Mp3Format format;
        QVERIFY(ReadMp3Format(written, format).ok());
        QCOMPARE(format.sampleRate, targetRate);
        QCOMPARE(format.channels, targetChannels);
        QCOMPARE(format.variable, targetKbps == 0);
        if (targetKbps > 0)
            QCOMPARE(format.bitrateKbps, targetKbps);
        // Within one MP3 frame of the song's length.
        const qint64 frames = decodedFrames(written, targetRate, targetChannels);
        const qint64 expected = qint64(std::llround(kSeconds * targetRate));
        QVERIFY2(std::llabs(frames - expected) <= 1152,
                 qPrintable(QStringLiteral("%1 frames, %2 expected").arg(frames).arg(expected)));
        Loudness before, after;
        QVERIFY(MeasureLoudness(song, before).ok());
        QVERIFY(MeasureLoudness(written, after).ok());
        QVERIFY2(std::abs(before.lufs - after.lufs) < 0.5,
                 qPrintable(QStringLiteral("%1 LUFS became %2").arg(before.lufs).arg(after.lufs)));
    }

    // Two Ogg streams chained are one legal file whose format changes
    // part-way: read, measured and converted whole, each part through a
    // resampler of its own format (one made for the first part's layout read
    // past the second's planes and crashed).
    void aSongWhoseFormatChangesPartWayIsConverted_data() {
        QTest::addColumn<int>("firstRate");
        QTest::addColumn<int>("firstChannels");
        QTest::addColumn<int>("secondRate");
        QTest::addColumn<int>("secondChannels");
        QTest::newRow("stereo, then mono") << 44100 << 2 << 44100 << 1;
        QTest::newRow("mono, then stereo at another rate") << 22050 << 1 << 48000 << 2;
    }
    void aSongWhoseFormatChangesPartWayIsConverted() {
        QFETCH(int, firstRate);
        QFETCH(int, firstChannels);
        QFETCH(int, secondRate);
        QFETCH(int, secondChannels);
        QTemporaryDir dir;
        const QStringList vorbis{QStringLiteral("-c:a"), QStringLiteral("libvorbis")};
        MAKE_SONG(dir.filePath(QStringLiteral("first.ogg")), firstRate, firstChannels, vorbis);
        MAKE_SONG(dir.filePath(QStringLiteral("second.ogg")), secondRate, secondChannels, vorbis);
        const QString chained = dir.filePath(QStringLiteral("chained.ogg"));
        QVERIFY(writeFile(chained, readFile(dir.filePath(QStringLiteral("first.ogg"))) +
                                       readFile(dir.filePath(QStringLiteral("second.ogg")))));
        SongFit fit;
        QVERIFY(CheckSongFit(chained, Mp3Target{}, fit).ok());
        Loudness loudness;
        QVERIFY(MeasureLoudness(chained, loudness).ok());
        const qint64 frames = decodedFrames(chained, 44100, 2);
        const qint64 expected = qint64(std::llround(2 * kSeconds * 44100));
        QVERIFY2(std::llabs(frames - expected) <= 2 * 1152,
                 qPrintable(QStringLiteral("%1 frames, %2 expected").arg(frames).arg(expected)));
        const QString written = dir.filePath(QStringLiteral("out.mp3"));
        QFile out(written);
        QVERIFY(out.open(QIODevice::ReadWrite));
        const Result converted = ConvertSong(chained, {44100, 2, 192}, 1.0, out);
        out.close();
        QVERIFY2(converted.ok(), qPrintable(converted.detail));
        // The preview's reader too, at the first part's rate and channels.
        SongReader reader;
        QVERIFY(reader.open(chained));
        QCOMPARE(reader.sampleRate(), firstRate);
        QByteArray buffer(64 * 1024, '\0');
        qint64 played = 0;
        for (qint64 got; (got = reader.read(buffer.data(), buffer.size())) > 0;)
            played += got;
        const qint64 playedFrames = played / reader.bytesPerFrame();
        const qint64 playable = qint64(std::llround(2 * kSeconds * firstRate));
        QVERIFY2(
            std::llabs(playedFrames - playable) <= 2 * 1152,
            qPrintable(
                QStringLiteral("%1 frames played, %2 expected").arg(playedFrames).arg(playable)));
        const qint64 convertedFrames = decodedFrames(written, 44100, 2);
        QVERIFY2(std::llabs(convertedFrames - expected) <= 2 * 1152,
                 qPrintable(
                     QStringLiteral("%1 frames, %2 expected").arg(convertedFrames).arg(expected)));
    }

    // A few bytes of header can claim a rate or channel count no song has,
    // which FFmpeg would allocate for: refused by the header, at once.
    void aHeaderClaimingNoSongsFormatIsRefused_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("180 MHz") << 180355072 << 1;
        QTest::newRow("1 Hz") << 1 << 2;
        QTest::newRow("64 channels") << 44100 << 64;
    }
    void aHeaderClaimingNoSongsFormatIsRefused() {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("claims.wav"));
        QByteArray format;
        QDataStream fields(&format, QIODevice::WriteOnly);
        fields.setByteOrder(QDataStream::LittleEndian);
        fields << quint16(1) << quint16(channels) << quint32(rate)
               << quint32(quint64(rate) * 2 * channels) << quint16(2 * channels) << quint16(16);
        const QByteArray data(2000, '\0');
        QByteArray body = "WAVEfmt ";
        const auto le32 = [](quint32 value) {
            QByteArray bytes(4, '\0');
            for (int i = 0; i < 4; ++i)
                bytes[i] = char((value >> (8 * i)) & 0xff);
            return bytes;
        };
        body += le32(quint32(format.size())) + format + "data" + le32(quint32(data.size())) + data;
        QVERIFY(writeFile(wav, "RIFF" + le32(quint32(body.size())) + body));
        SongFit fit;
        const Result checked = CheckSongFit(wav, Mp3Target{}, fit);
        QCOMPARE(checked.failure, Failure::NotMp3);
        QVERIFY2(checked.detail.contains(QStringLiteral("no song's")), qPrintable(checked.detail));
    }

    // A song with nothing to hear becomes no track of silence: refused in
    // its own words, and the track is left as it was.
    void aSongWithoutSoundIsRefused_data() {
        QTest::addColumn<double>("seconds");
        QTest::newRow("no samples") << 0.0;
        QTest::newRow("half a second") << 0.5;
    }
    void aSongWithoutSoundIsRefused() {
        QFETCH(double, seconds);
        if (SongMaker::program().isEmpty())
            QSKIP("no ffmpeg here to make songs with");
        QTemporaryDir dir;
        const QString song = dir.filePath(QStringLiteral("short.wav"));
        const QString made =
            SongMaker::make({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("anullsrc=r=44100:cl=stereo"), QStringLiteral("-t"),
                             QString::number(seconds)},
                            song);
        QVERIFY2(made.isEmpty(), qPrintable(made));
        QFile out(dir.filePath(QStringLiteral("out.mp3")));
        QVERIFY(out.open(QIODevice::ReadWrite));
        const Result converted = ConvertSong(song, {44100, 2, 192}, 1.0, out);
        QCOMPARE(converted.failure, Failure::NoSound);
    }

    // A song whose middle no longer decodes is refused as damaged, in words
    // that say so, not as no music; the track is never written with a gap.
    void aDamagedStretchIsRefusedAsDamage() {
        QTemporaryDir dir;
        const QString song = dir.filePath(QStringLiteral("damaged.mp3"));
        MAKE_SONG(song, 48000, 2, {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
        QByteArray bytes = readFile(song);
        QVERIFY(bytes.size() > 40000);
        QRandomGenerator noise(3);
        for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 4000; ++i)
            bytes[i] = char(noise.bounded(256));
        QVERIFY(writeFile(song, bytes));
        QFile out(dir.filePath(QStringLiteral("out.mp3")));
        QVERIFY(out.open(QIODevice::ReadWrite));
        const Result converted = ConvertSong(song, {44100, 2, 192}, 1.0, out);
        QCOMPARE(converted.failure, Failure::SongDamaged);
        QCOMPARE(Texts::reason(converted),
                 QStringLiteral("所选的音乐中间有一段已损坏，无法把它转换成MP3。"));
    }

    // A gain is applied to the samples exactly, not in the MP3's 1.5 dB
    // steps: the same song written with and without it differs by the gain.
    void gainIsAppliedToTheSamples() {
        QTemporaryDir dir;
        const QString song = dir.filePath(QStringLiteral("song.flac"));
        MAKE_SONG(song, 44100, 2, {});
        const double gainDb = -4.2;
        Loudness plain, quieter;
        for (const auto& [gain, loudness] :
             {std::pair{1.0, &plain}, std::pair{std::pow(10.0, gainDb / 20), &quieter}}) {
            const QString written = dir.filePath(QStringLiteral("out%1.mp3").arg(gain));
            QFile out(written);
            QVERIFY(out.open(QIODevice::ReadWrite));
            QVERIFY(ConvertSong(song, {44100, 2, 192}, gain, out).ok());
            out.close();
            QVERIFY(MeasureLoudness(written, *loudness).ok());
        }
        QVERIFY2(std::abs(quieter.lufs - plain.lufs - gainDb) < 0.1,
                 qPrintable(QStringLiteral("%1 LUFS became %2").arg(plain.lufs).arg(quieter.lufs)));
    }

    // A damaged song is refused, not written with a gap; a stop is a stop.
    void damagedOrStoppedConversionFails() {
        QTemporaryDir dir;
        const QString song = dir.filePath(QStringLiteral("song.flac"));
        MAKE_SONG(song, 44100, 2, {});
        const QString written = dir.filePath(QStringLiteral("out.mp3"));

        QFile out(written);
        QVERIFY(out.open(QIODevice::ReadWrite));
        int asked = 0;
        const Result stopped = ConvertSong(song, {44100, 2, 192}, 1.0, out,
                                           [&](qint64, qint64) { return ++asked < 3; });
        QCOMPARE(stopped.failure, Failure::Cancelled);
        out.close();

        QFile damaged(song);
        QVERIFY(damaged.open(QIODevice::ReadWrite));
        const qint64 size = damaged.size();
        QVERIFY(damaged.seek(size / 3));
        damaged.write(QByteArray(int(size / 3), '\x5a'));
        damaged.close();
        QFile again(written);
        QVERIFY(again.open(QIODevice::ReadWrite | QIODevice::Truncate));
        const Result refused = ConvertSong(song, {44100, 2, 192}, 1.0, again);
        QCOMPARE(refused.failure, Failure::SongDamaged);

        const QString junk = dir.filePath(QStringLiteral("junk.ogg"));
        QFile noise(junk);
        QVERIFY(noise.open(QIODevice::WriteOnly));
        noise.write(QByteArray(20000, '\x13'));
        noise.close();
        SongFormat format;
        QCOMPARE(SongDecoder::probe(junk, format).failure, Failure::NotMp3);
        QCOMPARE(SongDecoder::probe(dir.filePath(QStringLiteral("missing.ogg")), format).failure,
                 Failure::SourceUnreadable);
    }

    // Matching loudness decodes the whole song and the track before a byte
    // is written: the bar follows that as well, as one bar over the whole
    // replacement, so a long song does not sit at the start of it.
    void theBarMovesWhileLoudnessIsMeasured() {
        GameFixture fixture;
        fixture.makeGame(QStringLiteral("orvendel"), {{QStringLiteral("battle.mp3"), mp3Bytes()}});
        QCOMPARE(encode(Signal{.levelDbfs = -20, .seconds = 5}, fixture.track()), QString());
        const QString song = fixture.path(QStringLiteral("songs/long.mp3"));
        QVERIFY(QDir().mkpath(fixture.path(QStringLiteral("songs"))));
        QCOMPARE(encode(Signal{.levelDbfs = -12, .seconds = 120}, song), QString());

        OriginalsStore store(fixture.path(QStringLiteral("data/originals")));
        SafeFileCopier copier;
        TagLibAudioInspector inspector;
        TrackOperations operations(copier, inspector, store);
        LoudnessCache loudness;
        ReplaceOptions options;
        options.matchLoudness = true;
        options.loudness = &loudness;
        int shownWhileMeasuring = 0;
        int shown = 0;
        bool backwards = false;
        const Result replaced = RunJobWhileWaiting<Result>(
            [&](JobProgress& job) {
                return operations.replace(
                    {fixture.game(), fixture.music(), QStringLiteral("battle.mp3")}, song, job,
                    options);
            },
            [&](std::int64_t total, std::int64_t copied) {
                const int at = ProgressPosition(total, copied);
                backwards = backwards || at < shown;
                shown = at;
                if (at > 0 && !loudness.find(song))
                    ++shownWhileMeasuring;
                return Progress::Continue;
            },
            [] { return Progress::Continue; });
        QVERIFY(replaced.ok());
        QVERIFY2(shownWhileMeasuring >= 2, qPrintable(QString::number(shownWhileMeasuring)));
        QVERIFY(!backwards);
        QCOMPARE(shown, 100);
    }

    // An edit kept in the data folder reads back as it was; what it reads
    // otherwise is input, and anything but an edit within the command line's
    // bounds is none.
    void anEditIsKeptAsTheInputItIs_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("isEdit");
        // JSON with its quotes written as ' for reading here.
        const auto row = [](const char* name, const char* json, bool isEdit) {
            QTest::newRow(name) << QByteArray(json).replace('\'', '"') << isEdit;
        };
        row("a cut with fades", "{'version':1,'trimStart':12.5,'trimEnd':225,'fadeOut':3}", true);
        row("a loop, filled",
            "{'version':1,'loopStart':62.5,'loopEnd':168.1,'crossfade':0.08,'fill':true}", true);
        row("no edit", "{'version':1}", true);
        row("filled to a length", "{'version':1,'fill':true,'fillTo':270}", true);
        row("a length without a fill", "{'version':1,'fillTo':270}", false);
        row("cut to the track, faded", "{'version':1,'cutToTrack':true,'fadeOut':5}", true);
        row("cut to the track and looped",
            "{'version':1,'cutToTrack':true,'loopStart':10,'loopEnd':20}", false);
        row("cut to the track and filled", "{'version':1,'cutToTrack':true,'fill':true}", false);
        row("not JSON", "trimStart=3", false);
        row("an array", "[1,2]", false);
        row("another version", "{'version':2,'trimStart':1}", false);
        row("no version", "{'trimStart':1}", false);
        row("a negative time", "{'version':1,'trimStart':-1}", false);
        row("past a day", "{'version':1,'trimEnd':86401}", false);
        row("a time as text", "{'version':1,'trimStart':'1'}", false);
        row("a fade past a minute", "{'version':1,'fadeIn':61}", false);
        row("a cut under a second", "{'version':1,'trimStart':10,'trimEnd':10.5}", false);
        row("a loop's start alone", "{'version':1,'loopStart':10}", false);
        row("a loop with a cut", "{'version':1,'trimStart':1,'loopStart':10,'loopEnd':20}", false);
        row("a blend without a loop", "{'version':1,'crossfade':0.05}", false);
        row("a blend past two seconds", "{'version':1,'loopStart':10,'loopEnd':20,'crossfade':2.5}",
            false);
        row("a fill with a fade", "{'version':1,'fadeIn':2,'fill':true}", false);
        row("a fill as text", "{'version':1,'fill':'yes'}", false);
        QTest::newRow("too large") << (QByteArray("{\"version\":1,\"x\":\"") +
                                       QByteArray(kMostEncodedBytes, 'a') + QByteArray("\"}"))
                                   << false;
    }
    void anEditIsKeptAsTheInputItIs() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isEdit);
        const std::optional<SongEdit> edit = DecodeSongEdit(bytes);
        QCOMPARE(bool(edit), isEdit);
        if (!edit)
            return;
        QCOMPARE(DecodeSongEdit(EncodeSongEdit(*edit)), edit);

        // In the data folder, by the song's digest, and nowhere else.
        QTemporaryDir data;
        const SongEditStore store(data.filePath(QStringLiteral("edits")));
        const QString sha256(64, u'a');
        QVERIFY(store.keep(sha256, *edit).ok());
        QCOMPARE(store.find(sha256).value_or(SongEdit{}), *edit);
        QCOMPARE(QFileInfo::exists(
                     data.filePath(QStringLiteral("edits/") + sha256 + QStringLiteral(".json"))),
                 !edit->isNone());
        QVERIFY(!store.find(QString(64, u'b')));
        for (const QString& notDigest :
             {QStringLiteral("../edits/x"), QString(64, u'A'), QString(63, u'a')}) {
            QVERIFY(!store.find(notDigest));
            QVERIFY(!store.keep(notDigest, *edit).ok());
        }
    }

    // What the data folder holds in an edit's place is no edit: a folder, a
    // link, a file too large; and an edit that is no longer one is gone.
    void anEditsFileIsCheckedBeforeItIsRead() {
        QTemporaryDir data;
        const QString folder = data.filePath(QStringLiteral("edits"));
        const SongEditStore store(folder);
        QVERIFY(QDir().mkpath(folder));
        SongEdit loop;
        loop.loop = std::pair{10.0, 30.0};
        const QString a(64, u'a');
        const QString b(64, u'b');
        const QString c(64, u'c');
        QVERIFY(QDir().mkpath(folder + u'/' + a + QStringLiteral(".json")));
        QVERIFY(!store.find(a));
        QVERIFY(store.keep(b, loop).ok());
        QVERIFY(QFile::link(folder + u'/' + b + QStringLiteral(".json"),
                            folder + u'/' + c + QStringLiteral(".json")));
        QVERIFY(!store.find(c));
        QFile large(folder + u'/' + b + QStringLiteral(".json"));
        QVERIFY(large.open(QIODevice::Append));
        QVERIFY(large.write(QByteArray(kMostEncodedBytes, ' ')) > 0);
        large.close();
        QVERIFY(!store.find(b));
        QVERIFY(store.keep(b, SongEdit{}).ok());
        QVERIFY(!QFileInfo::exists(folder + u'/' + b + QStringLiteral(".json")));
    }

    // Times are read as users write them, seconds or minutes and seconds,
    // and nothing else is a time.
    void songTimesAreReadAsWritten_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("seconds"); // below zero: no time
        const std::vector<std::pair<const char*, double>> rows{
            {"83.5", 83.5}, {"1:23.5", 83.5}, {"0:05", 5},  {"12:00.250", 720.25},
            {" 7 ", 7},     {"", -1},         {"-1", -1},   {"1:75", -1},
            {"1.5:00", -1}, {"1e3", -1},      {"inf", -1},  {"1.2.3", -1},
            {"90000", -1},  {"1:2:3", -1},    {"0x10", -1}, {"1,5", -1}};
        for (const auto& [text, seconds] : rows)
            QTest::addRow("\"%s\"", text) << QString::fromUtf8(text) << seconds;
    }
    void songTimesAreReadAsWritten() {
        QFETCH(QString, text);
        QFETCH(double, seconds);
        const std::optional<double> read = ParseSongTime(text);
        QCOMPARE(read.has_value(), seconds >= 0);
        if (read)
            QCOMPARE(*read, seconds);
        // A span's end comes a second or more after its start.
        QCOMPARE(ParseSongSpan(QStringLiteral("1:00-1:10.5")),
                 std::optional(std::pair(60.0, 70.5)));
        QCOMPARE(ParseSongSpan(QStringLiteral("10-10.5")), std::nullopt);
        QCOMPARE(ParseSongSpan(QStringLiteral("20-10")), std::nullopt);
        QCOMPARE(SongTimeText(83.5), QStringLiteral("1:23.5"));
        QCOMPARE(SongTimeText(62.48), QStringLiteral("1:02.5"));
        QCOMPARE(SongTimeText(269.6, 0), QStringLiteral("4:30"));
        QCOMPARE(SongTimeText(59.96), QStringLiteral("1:00.0"));
    }

    // An edit keeps exactly the frames from its start to its end, and fades
    // along the sine and the cosine from the first kept frame and to the
    // last, however the decoder cuts the song into blocks. Each frame holds
    // its own number, so a frame out of place shows.
    void anEditCutsAndFadesToTheFrame() {
        constexpr int kRate = 1000;
        const SongEdit edit{.trimStart = 2, .trimEnd = 7, .fadeIn = 1, .fadeOut = 2};
        SongEditor editor(edit, kRate, 2);
        std::vector<float> out;
        const SongEditor::Sink sink = [&](const float* samples, int frames) {
            out.insert(out.end(), samples, samples + 2 * frames);
            return true;
        };
        int fed = 0;
        for (int block = 1; fed < 10 * kRate && !editor.ended(); block = block * 7 % 997 + 1) {
            std::vector<float> samples;
            for (int i = 0; i < block; ++i)
                samples.insert(samples.end(), {float(fed + i), -float(fed + i)});
            QVERIFY(editor.add(samples.data(), block, sink));
            fed += block;
        }
        QVERIFY(editor.ended());
        QVERIFY(fed < 10 * kRate); // nothing was asked for past the end
        QVERIFY(editor.finish(sink));
        QCOMPARE(out.size(), size_t(5 * kRate * 2));
        for (int i = 0; i < 5 * kRate; ++i) {
            double gain = 1;
            if (i < kRate)
                gain *= std::sin(std::numbers::pi / 2 * (i + 0.5) / kRate);
            if (i >= 3 * kRate)
                gain *= std::cos(std::numbers::pi / 2 * (i - 3 * kRate + 0.5) / (2 * kRate));
            const double expected = (2 * kRate + i) * gain;
            QVERIFY2(std::abs(out[size_t(2 * i)] - expected) < 1e-3 * (1 + std::abs(expected)) &&
                         std::abs(out[size_t(2 * i + 1)] + expected) <
                             1e-3 * (1 + std::abs(expected)),
                     qPrintable(QStringLiteral("frame %1: %2, not %3")
                                    .arg(i)
                                    .arg(out[size_t(2 * i)])
                                    .arg(expected)));
        }
    }

    // Matching loudness goes by the part of the song that is written: a song
    // whose loud intro is cut away is raised as its quiet rest asks, not
    // lowered as the whole would.
    void anEditedSongIsMatchedAsItIsWritten() {
        if (SongMaker::program().isEmpty())
            QSKIP("no ffmpeg here to make songs with");
        ReplacementScene scene;
        QCOMPARE(scene.makeGame(4), QString());
        const auto tone = [&](const QString& name, const QString& level, int seconds) {
            const QString path = scene.song(name);
            const QString made = SongMaker::make(
                {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("aevalsrc=(%1)*sin(440*2*PI*t):s=44100:d=%2")
                     .arg(level)
                     .arg(seconds),
                 QStringLiteral("-ac"), QStringLiteral("2")},
                path);
            return made.isEmpty() ? path : QString();
        };
        const QString song =
            tone(QStringLiteral("intro.wav"), QStringLiteral("if(lt(t\\,2.5)\\,0.5\\,0.05)"), 6);
        const QString rest = tone(QStringLiteral("rest.wav"), QStringLiteral("0.05"), 3);
        QVERIFY(!song.isEmpty() && !rest.isEmpty());
        Loudness track;
        Loudness quiet;
        Loudness whole;
        QVERIFY(MeasureLoudness(scene.fixture.track(), track).ok());
        QVERIFY(MeasureLoudness(rest, quiet).ok());
        QVERIFY(MeasureLoudness(song, whole).ok());
        QVERIFY2(std::abs(whole.lufs - quiet.lufs) > 6, qPrintable(QString::number(whole.lufs)));

        LoudnessCache loudness;
        SongEdit edit;
        edit.trimStart = 3;
        edit.trimEnd = 6;
        ReplaceReport report;
        const Result replaced = scene.replace(
            song, {.matchLoudness = true, .loudness = &loudness, .edit = edit}, report);
        QVERIFY2(replaced.ok(), qPrintable(Texts::reason(replaced)));
        QVERIFY2(std::abs(report.wantedGainDb - (track.lufs - quiet.lufs)) < 0.5,
                 qPrintable(QStringLiteral("%1 dB asked, %2 dB expected")
                                .arg(report.wantedGainDb)
                                .arg(track.lufs - quiet.lufs)));
        Loudness written;
        QVERIFY(MeasureLoudness(scene.fixture.track(), written).ok());
        QVERIFY2(std::abs(written.lufs - track.lufs) < 0.5,
                 qPrintable(QString::number(written.lufs)));
    }

    // What is repeated is held whole, so it has a bound: a song to repeat
    // that runs past it stops being read and hands on nothing.
    void aRepeatPastItsBoundIsRefused() {
        constexpr int kRate = 10; // five minutes are 3,000 frames here
        SongEdit edit;
        edit.fill = true;
        edit.fillTo = 1000;
        SongEditor editor(edit, kRate, 1);
        int handedOn = 0;
        const SongEditor::Sink sink = [&](const float*, int frames) {
            handedOn += frames;
            return true;
        };
        const std::vector<float> second(kRate, 0.5f);
        int fed = 0;
        while (fed < 400 * kRate && editor.add(second.data(), kRate, sink))
            fed += kRate;
        QVERIFY(editor.tooLongToRepeat());
        QCOMPARE(fed, int(SongEdit::kLongestRepeated) * kRate);
        QVERIFY(!editor.finish(sink));
        QCOMPARE(handedOn, 0);
    }

    // A replacement with an edit writes that part of the song, rendered in
    // the track's format, its length exact to the frame as a decoder that
    // reads LAME's tag plays it; it fades from silence and into it.
    void aReplacementWritesTheEditedPartOfTheSong() {
        ReplacementScene scene;
        QCOMPARE(scene.makeGame(2), QString());
        const QString song = scene.song(QStringLiteral("song.wav"));
        QVERIFY(writeWav(Signal{.levelDbfs = -6, .seconds = 6}, song));
        const SongEdit edit{.trimStart = 1, .trimEnd = 4.5, .fadeIn = 0.5, .fadeOut = 1};
        ReplaceReport report;
        const Result replaced = scene.replace(song, {.edit = edit}, report);
        QVERIFY2(replaced.ok(), qPrintable(Texts::reason(replaced)));
        QVERIFY(report.converted);
        QVERIFY(report.edit == edit);
        QVERIFY2(Texts::replaceDetails(report).contains(
                     QStringLiteral("剪辑 0:01.0–0:04.5，淡入 0.5 秒，淡出 1 秒")),
                 qPrintable(Texts::replaceDetails(report).join(u'|')));
        QCOMPARE(decodedFrames(scene.fixture.track(), 44100, 2), qint64(3.5 * 44100));
        // Quiet at both ends, as loud as the song between the fades.
        const std::vector<float> samples = decodedMono(scene.fixture.track());
        QCOMPARE(samples.size(), size_t(3.5 * 44100));
        const auto peak = [&](double from, double to) {
            float most = 0;
            for (size_t i = size_t(from * 44100); i < size_t(to * 44100); ++i)
                most = std::max(most, std::abs(samples[i]));
            return most;
        };
        QVERIFY2(peak(0, 0.01) < 0.05, qPrintable(QString::number(peak(0, 0.01))));
        QVERIFY2(peak(3.49, 3.5) < 0.05, qPrintable(QString::number(peak(3.49, 3.5))));
        QVERIFY2(peak(1, 2) > 0.4, qPrintable(QString::number(peak(1, 2))));
    }

    // A song longer than the game's track, cut to the track's length: it
    // ends where the track does, fading out over 3 s, or half the track
    // where that is shorter.
    void aSongIsCutToTheTracksLength() {
        ReplacementScene scene;
        QCOMPARE(scene.makeGame(2), QString());
        const QString song = scene.song(QStringLiteral("song.wav"));
        QVERIFY(writeWav(Signal{.levelDbfs = -6, .seconds = 6}, song));
        ReplaceReport report;
        const Result replaced = scene.replace(song, {.edit = {.cutToTrack = true}}, report);
        QVERIFY2(replaced.ok(), qPrintable(Texts::reason(replaced)));
        // The track's length as its container says it: with the encoder's
        // delay and padding, within two frames of MP3.
        const double cut = report.edit.trimEnd.value_or(-1);
        QVERIFY2(std::abs(cut - 2) <= 2 * 1152.0 / 44100, qPrintable(QString::number(cut)));
        QCOMPARE(report.edit.fadeOut, cut / 2);
        QVERIFY2(Texts::replaceDetails(report).join(u'|').contains(QStringLiteral("截到 0:02")),
                 qPrintable(Texts::replaceDetails(report).join(u'|')));
        const std::vector<float> samples = decodedMono(scene.fixture.track());
        QCOMPARE(samples.size(), size_t(std::lround(cut * 44100)));
        const auto peak = [&](double from, double to) {
            float most = 0;
            for (size_t i = size_t(from * 44100); i < size_t(to * 44100); ++i)
                most = std::max(most, std::abs(samples[i]));
            return most;
        };
        QVERIFY2(peak(0.2, 0.8) > 0.4, qPrintable(QString::number(peak(0.2, 0.8))));
        QVERIFY2(peak(cut - 0.01, cut) < 0.05, qPrintable(QString::number(peak(cut - 0.01, cut))));
    }

    // A loop is played from its end into its start by any game. Where the
    // game reads LAME's tag, the file is the loop to the sample; where it
    // does not, what it plays after the loop is the loop's own start fading
    // out, not the encoder's padding of silence (1-2 ms is left of that:
    // LAME always pads 576 samples, and 529 of those are the decoder's
    // delay), and after the silence every MP3 starts with, the loop's end:
    // no step into the silence or out of it.
    void aLoopEndsInItsOwnStartWhereTheTagIsIgnored_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<bool>("stereo");
        QTest::addColumn<double>("loopEnd");
        QTest::newRow("44.1 kHz stereo") << 44100 << true << 3.0;
        QTest::newRow("48 kHz mono, another length") << 48000 << false << 3.3217;
        QTest::newRow("22.05 kHz (frames of 576)") << 22050 << true << 2.5;
    }

    void aLoopEndsInItsOwnStartWhereTheTagIsIgnored() {
        QFETCH(int, rate);
        QFETCH(bool, stereo);
        QFETCH(double, loopEnd);
        QTemporaryDir folder;
        const QString song = folder.filePath(QStringLiteral("song.wav"));
        QVERIFY(writeWav(Signal{.frequency = 440, .levelDbfs = -6, .seconds = 5}, song));
        const int channels = stereo ? 2 : 1;
        QFile out(folder.filePath(QStringLiteral("loop.mp3")));
        QVERIFY(out.open(QIODevice::ReadWrite));
        SongEdit edit;
        edit.loop = std::pair{1.0, loopEnd};
        QVERIFY(ConvertSong(song, {rate, channels, 128}, 1.0, out, {}, edit).ok());
        out.close();
        const qint64 loopFrames = std::llround((loopEnd - 1.0) * rate);
        QCOMPARE(decodedFrames(out.fileName(), rate, channels), loopFrames);

        const std::vector<float> ignoring = decodedIgnoringTheTag(out.fileName());
        QVERIFY(!ignoring.empty());
        qsizetype silent = 0;
        while (silent < qsizetype(ignoring.size()) &&
               std::abs(ignoring[ignoring.size() - 1 - size_t(silent)]) < 1e-3f)
            ++silent;
        QVERIFY2(
            silent * 1000.0 / rate < 3.0,
            qPrintable(QStringLiteral("%1 ms of silence at the end").arg(silent * 1000.0 / rate)));
        // Joined to itself, as such a game wraps it: around the join no step
        // from one sample to the next is larger than the largest anywhere
        // else in the loop, so nothing clicks.
        const auto around = std::ptrdiff_t(rate / 50); // 20 ms each side
        const auto largestStep = [](auto from, auto to) {
            float largest = 0;
            for (auto it = std::next(from); it < to; ++it)
                largest = std::max(largest, std::abs(*it - *std::prev(it)));
            return largest;
        };
        const float usual = largestStep(ignoring.begin() + 2 * around, ignoring.end() - 2 * around);
        std::vector<float> join(ignoring.end() - around, ignoring.end());
        join.insert(join.end(), ignoring.begin(), ignoring.begin() + around);
        const float largest = largestStep(join.begin(), join.end());
        QVERIFY2(largest <= usual, qPrintable(QStringLiteral("a step of %1 at the join, at most "
                                                             "%2 elsewhere")
                                                  .arg(largest)
                                                  .arg(usual)));
    }

    // What the tag's delay and padding become, from LAME's own tag: more
    // by what is asked, with its checksum mended; nothing else is taken for
    // one.
    void anInfoTagsDelayAndPaddingGrowAsAsked_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("delay");
        QTest::addColumn<int>("padding");
        QTest::addColumn<bool>("done");
        QTest::newRow("a frame more of each") << QString() << 1152 << 1152 << true;
        QTest::newRow("padding only") << QString() << 0 << 700 << true;
        QTest::newRow("nothing more") << QString() << 0 << 0 << true;
        QTest::newRow("delay past 12 bits") << QString() << 3600 << 0 << false;
        QTest::newRow("padding past 12 bits") << QString() << 0 << 4000 << false;
        QTest::newRow("a checksum that is wrong")
            << QStringLiteral("checksum") << 10 << 10 << false;
        QTest::newRow("no LAME tag") << QStringLiteral("name") << 10 << 10 << false;
        QTest::newRow("cut short") << QStringLiteral("short") << 10 << 10 << false;
    }

    void anInfoTagsDelayAndPaddingGrowAsAsked() {
        QFETCH(QString, change);
        QFETCH(int, delay);
        QFETCH(int, padding);
        QFETCH(bool, done);
        QTemporaryDir folder;
        const QString song = folder.filePath(QStringLiteral("song.wav"));
        QVERIFY(writeWav(Signal{.seconds = 2}, song));
        QFile out(folder.filePath(QStringLiteral("song.mp3")));
        QVERIFY(out.open(QIODevice::ReadWrite));
        QVERIFY(ConvertSong(song, {44100, 2, 128}, 1.0, out, {}, {}).ok());
        QVERIFY(out.seek(0));
        QByteArray tag = out.read(417); // the first frame, at 128 kb/s
        const qsizetype lame = tag.indexOf("LAME");
        QVERIFY(lame > 0);
        const auto fields = [&](const QByteArray& bytes) {
            const auto at = [&](qsizetype i) { return int(uchar(bytes[lame + i])); };
            return std::pair{at(21) << 4 | at(22) >> 4, (at(22) & 0x0F) << 8 | at(23)};
        };
        const auto [delayBefore, paddingBefore] = fields(tag);
        QCOMPARE(delayBefore, 576);
        if (change == u"checksum")
            tag[lame + 35] = char(tag[lame + 35] ^ 1);
        else if (change == u"name")
            tag[lame] = 'l';
        else if (change == u"short")
            tag.truncate(lame + 20);
        QByteArray changed = tag;
        QCOMPARE(Mp3Encoder::extendTag(reinterpret_cast<unsigned char*>(changed.data()),
                                       changed.size(), delay, padding),
                 done);
        if (!done) {
            QCOMPARE(changed, tag);
            return;
        }
        QCOMPARE(fields(changed), std::pair(delayBefore + delay, paddingBefore + padding));
        // Mended: what a second change checks first.
        QVERIFY(Mp3Encoder::extendTag(reinterpret_cast<unsigned char*>(changed.data()),
                                      changed.size(), 0, 0));
    }

    // The record says how the replacement was made from its song, a pack
    // saved from it says so too, and a game the pack is applied to records
    // the same; a restore forgets it with the replacement.
    void theEditTravelsWithTheReplacement() {
        ReplacementScene scene;
        QCOMPARE(scene.makeGame(4), QString());
        const QString song = scene.song(QStringLiteral("song.wav"));
        QVERIFY(writeWav(Signal{.levelDbfs = -6, .seconds = 6}, song));
        SongEdit edit;
        edit.loop = std::pair{1.0, 3.0};
        edit.fill = true;
        ReplaceReport report;
        const Result replaced = scene.replace(song, {.edit = edit}, report);
        QVERIFY2(replaced.ok(), qPrintable(Texts::reason(replaced)));
        QVERIFY(report.edit.fillTo > 3.9);
        const auto recorded = [&](OriginalsStore& store, const QString& game) {
            GameRecord record;
            return store.read(game, record).ok() &&
                           record.tracks.contains(QStringLiteral("battle.mp3"))
                       ? record.tracks.value(QStringLiteral("battle.mp3")).writtenEdit
                       : SongEdit{.trimStart = -1};
        };
        QCOMPARE(recorded(scene.store, scene.fixture.game()), report.edit);

        QtFileService files;
        GameSession game({files, scene.copier, scene.inspector, scene.store});
        QVERIFY(game.open(scene.fixture.game()).ok());
        const QString pack = scene.fixture.path(QStringLiteral("pack.zip"));
        JobProgress job;
        PackSaved saved;
        QVERIFY(MusicPacks::save(game, pack, {.title = QStringLiteral("loops")}, job, saved).ok());

        GameFixture other;
        other.makeGame(QStringLiteral("orvendel"), {{QStringLiteral("battle.mp3"), mp3Bytes()}});
        QCOMPARE(encode(Signal{.levelDbfs = -20, .seconds = 4}, other.track()), QString());
        OriginalsStore otherStore(other.path(QStringLiteral("data/originals")));
        GameSession elsewhere({files, scene.copier, scene.inspector, otherStore});
        QVERIFY(elsewhere.open(other.game()).ok());
        PackPlan plan;
        QVERIFY(MusicPacks::open(elsewhere, pack, plan).ok());
        QCOMPARE(plan.manifest.songs.size(), 1);
        QCOMPARE(plan.manifest.songs[0].edit, report.edit);
        PackApplied applied;
        QVERIFY(MusicPacks::apply(elsewhere, plan, job, nullptr, {}, applied).ok());
        QCOMPARE(recorded(otherStore, other.game()), report.edit);

        TrackOperations::Restored how{};
        QVERIFY(scene.operations.restore(scene.track(), job, how).ok());
        QCOMPARE(recorded(scene.store, scene.fixture.game()), SongEdit{.trimStart = -1});
    }

    // A loop's end leads into its start as the song led into it: the written
    // song, decoded and joined to itself, steps at the join no more than it
    // steps anywhere else, and, filled, holds a whole number of loops, at
    // least as long as the game's track. Without the blend the same loop
    // jumps there: its start is a zero of the sine and its end a crest.
    void aLoopWrapsWithoutASeamAndFillsTheTrack_data() {
        QTest::addColumn<double>("crossfade");
        QTest::addColumn<bool>("seamless");
        QTest::newRow("blended over 50 ms") << 0.05 << true;
        QTest::newRow("cut, for contrast") << 0.0 << false;
    }
    void aLoopWrapsWithoutASeamAndFillsTheTrack() {
        QFETCH(double, crossfade);
        QFETCH(bool, seamless);
        ReplacementScene scene;
        QCOMPARE(scene.makeGame(7), QString());
        const QString song = scene.song(QStringLiteral("song.wav"));
        QVERIFY(writeWav(Signal{.frequency = 440, .levelDbfs = -6, .seconds = 9}, song));
        const double crest = 1.0 / (4 * 440);
        SongEdit edit;
        edit.loop = std::pair(2.0, 5.5 + crest);
        edit.crossfade = crossfade;
        edit.fill = true;
        ReplaceReport report;
        const Result replaced = scene.replace(song, {.edit = edit}, report);
        QVERIFY2(replaced.ok(), qPrintable(Texts::reason(replaced)));
        QVERIFY(report.edit.fillTo >= 7);

        const std::vector<float> samples = decodedMono(scene.fixture.track());
        QVERIFY(!samples.empty());
        const qint64 loopFrames = std::llround((5.5 + crest) * 44100) - 2 * 44100;
        QCOMPARE(qint64(samples.size()) % loopFrames, 0);
        QVERIFY(qint64(samples.size()) >= 7 * 44100);
        // The song's own steps, away from any seam; and the steps at each
        // seam: between the loops the file holds, and from its end to its
        // start, where the game wraps it.
        float typical = 0;
        for (qint64 i = 1024; i < loopFrames - 1024; ++i)
            typical = std::max(typical, std::abs(samples[size_t(i)] - samples[size_t(i - 1)]));
        float atSeams = std::abs(samples.front() - samples.back());
        for (qint64 seam = loopFrames; seam < qint64(samples.size()); seam += loopFrames) {
            for (qint64 i = seam - 16; i < seam + 16; ++i)
                atSeams = std::max(atSeams, std::abs(samples[size_t(i)] - samples[size_t(i - 1)]));
        }
        const QByteArray said = QStringLiteral("%1 at the seams against %2 elsewhere")
                                    .arg(atSeams)
                                    .arg(typical)
                                    .toUtf8();
        if (seamless)
            QVERIFY2(atSeams <= 1.5f * typical, said.constData());
        else
            QVERIFY2(atSeams > 3 * typical, said.constData());
    }

    // What the window worked out before asking is what the replacement goes
    // by, while the song is still that file; a song written anew since is
    // looked at again. Shown with a fit that says a WAV is an MP3 that fits:
    // believed, it is written as it is; looked at again, it is converted.
    void aFitWorkedOutBeforeHoldsWhileTheSongIsThatFile_data() {
        QTest::addColumn<bool>("songWrittenSince");
        QTest::newRow("the same song") << false;
        QTest::newRow("the song written anew") << true;
    }
    void aFitWorkedOutBeforeHoldsWhileTheSongIsThatFile() {
        QFETCH(bool, songWrittenSince);
        ReplacementScene scene;
        QCOMPARE(scene.makeGame(2), QString());
        const QString song = scene.song(QStringLiteral("song.wav"));
        QVERIFY(writeWav(Signal{.levelDbfs = -12, .seconds = 2}, song));
        SongForTrack fitted = scene.operations.fitSong(scene.track(), song);
        QVERIFY(fitted.identity.valid);
        QVERIFY(!fitted.mpeg && !fitted.fit.isMp3);
        fitted.mpeg = fitted.fit.isMp3 = fitted.fit.matches = true;
        if (songWrittenSince)
            QVERIFY(writeWav(Signal{.levelDbfs = -10, .seconds = 3}, song));

        ReplaceReport report;
        const Result replaced = scene.replace(song, {.fitted = &fitted}, report);
        QVERIFY2(replaced.ok(), qPrintable(Texts::reason(replaced)));
        QCOMPARE(report.converted, songWrittenSince);
        QCOMPARE(readFile(scene.fixture.track()) == readFile(song), !songWrittenSince);
    }

    // A replacement stopped while the song is being converted leaves the
    // track as it was, keeps nothing, and leaves no converted file behind.
    void replacementStoppedWhileConvertingLeavesTheTrack() {
        GameFixture fixture;
        fixture.makeGame(QStringLiteral("orvendel"), {{QStringLiteral("battle.mp3"), mp3Bytes()}});
        const QByteArray original = readFile(fixture.track());
        const QString temporary = fixture.path(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(temporary));
        // The temporary folder, as each system names it.
        const std::vector<const char*> names{"TMPDIR", "TMP", "TEMP"};
        std::vector<QByteArray> before;
        for (const char* name : names)
            before.push_back(qgetenv(name));
        const auto setTemporary = [&](const QString& folder) {
            for (const char* name : names)
                qputenv(name, QFile::encodeName(QDir::toNativeSeparators(folder)));
        };
        setTemporary(temporary);
        QCOMPARE(QDir::cleanPath(QDir::tempPath()), QDir::cleanPath(temporary));
        const auto restoreTemporary = qScopeGuard([&] {
            for (size_t i = 0; i < names.size(); ++i)
                qputenv(names[i], before[i]);
        });
        // Long enough that the stop comes well before the end.
        const QString song = fixture.path(QStringLiteral("songs/long.wav"));
        QVERIFY(QDir().mkpath(fixture.path(QStringLiteral("songs"))));
        QVERIFY(writeWav(Signal{.levelDbfs = -12, .seconds = 90, .sampleRate = 48000}, song));

        OriginalsStore store(fixture.path(QStringLiteral("data/originals")));
        SafeFileCopier copier;
        TagLibAudioInspector inspector;
        TrackOperations operations(copier, inspector, store);
        JobProgress job;
        std::atomic<bool> done = false;
        std::thread stopper([&] {
            while (!done && job.latest().copied == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            job.requestStop();
        });
        ReplaceReport report;
        const Result stopped =
            operations.replace({fixture.game(), fixture.music(), QStringLiteral("battle.mp3")},
                               song, job, {}, &report);
        done = true;
        stopper.join();
        QCOMPARE(stopped.failure, Failure::Cancelled);
        QVERIFY(!report.converted);
        QVERIFY(readFile(fixture.track()) == original);
        QVERIFY(KeptTracksOf(store, fixture.game()).isEmpty());
        const QStringList left = QDir(temporary).entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));

        // Nowhere to write the converted song: refused as a conversion that
        // failed, not as the game's folder or the store, and nothing changes.
        const QString notAFolder = fixture.path(QStringLiteral("a file"));
        QVERIFY(writeFile(notAFolder, "x"));
        setTemporary(notAFolder);
        JobProgress again;
        const Result refused =
            operations.replace({fixture.game(), fixture.music(), QStringLiteral("battle.mp3")},
                               song, again, {}, &report);
        QCOMPARE(refused.failure, Failure::ConversionFailed);
        QVERIFY(readFile(fixture.track()) == original);
        QVERIFY(KeptTracksOf(store, fixture.game()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(SongFittingTest)
#include "test_song_fitting.moc"
