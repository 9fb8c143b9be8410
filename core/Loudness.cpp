// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Loudness.h"

#include "core/FileDigest.h"
#include "core/store/GameRecord.h"
#include "platform/FileIdentity.h"
#include "platform/Mp3Decoder.h"
#include "platform/SongDecoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace {
// Decoded and measured this many sample frames at a time, with this many
// blocks between the decoder and the meter.
constexpr int kBlockFrames = 16384;
constexpr size_t kBlocksInFlight = 4;
// One step of an MP3's global gain: a quarter power of two in amplitude.
constexpr double kStepDb = 1.5;
// What a remembered loudness may say: more is not a measurement of ours.
constexpr qint64 kRememberedMaxBytes = 128;
// A path's record: five numbers of up to 20 digits and a digest, with room.
constexpr qint64 kPathRecordMaxBytes = 256;
constexpr double kLowestLufs = -200;
constexpr double kHighestLufs = 50;
constexpr double kHighestPeak = 1000;

struct StateDeleter {
    void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};
} // namespace

bool Loudness::silent() const {
    return !std::isfinite(lufs);
}

namespace {
Result finishMeasuring(ebur128_state* state, int channels, const QString& path,
                       Loudness& loudness) {
    double lufs = 0;
    if (ebur128_loudness_global(state, &lufs) != EBUR128_SUCCESS)
        return {Failure::TrackUnreadable, QStringLiteral("ebur128_loudness_global"), path};
    double peak = 0;
    for (int channel = 0; channel < channels; ++channel) {
        double channelPeak = 0;
        ebur128_sample_peak(state, unsigned(channel), &channelPeak);
        peak = std::max(peak, channelPeak);
    }
    loudness = {lufs, peak};
    return {};
}

// A song of another format, read with FFmpeg: mono stays mono, anything with
// more channels is measured as the stereo it will be written as.
Result measureOtherFormat(const QString& path, Loudness& loudness,
                          const std::function<bool()>& keepGoing, const MeasureProgress& progress) {
    SongFormat format;
    if (Result probed = SongDecoder::probe(path, format); !probed.ok())
        return probed;
    const int channels = format.channels == 1 ? 1 : 2;
    std::unique_ptr<ebur128_state, StateDeleter> state(
        ebur128_init(unsigned(channels), unsigned(format.sampleRate),
                     EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK));
    if (!state)
        return {Failure::TrackUnreadable, QStringLiteral("ebur128_init"), path};
    if (channels == 1)
        ebur128_set_channel(state.get(), 0, EBUR128_DUAL_MONO);
    const Result decoded = SongDecoder::decode(
        path, format.sampleRate, channels,
        [&](const float* samples, int frames) {
            ebur128_add_frames_float(state.get(), samples, size_t(frames));
            return true;
        },
        [&](qint64 done, qint64 total) {
            if (progress)
                progress(done, total);
            return !keepGoing || keepGoing();
        });
    if (!decoded.ok())
        return decoded;
    return finishMeasuring(state.get(), channels, path, loudness);
}
} // namespace

Result MeasureLoudness(const QString& path, Loudness& loudness,
                       const std::function<bool()>& keepGoing, const MeasureProgress& progress) {
    if (!QFileInfo(path).isFile() || !QFileInfo(path).isReadable())
        return {Failure::TrackUnreadable, {}, path};
    Mp3Decoder decoder;
    if (!decoder.open(path, Mp3Decoder::Samples::Float32))
        return SongDecoder::available() ? measureOtherFormat(path, loudness, keepGoing, progress)
                                        : Result{Failure::NotMp3, {}, path};
    const int channels = decoder.channels();
    std::unique_ptr<ebur128_state, StateDeleter> state(
        ebur128_init(unsigned(channels), unsigned(decoder.sampleRate()),
                     EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK));
    if (!state)
        return {Failure::TrackUnreadable, QStringLiteral("ebur128_init"), path};
    if (channels == 1)
        ebur128_set_channel(state.get(), 0, EBUR128_DUAL_MONO);

    // Decoding (libmpg123) and metering (libebur128) take about half the time
    // each: the meter runs on a thread of its own, fed through a few blocks,
    // so a file takes about the time of the slower half.
    std::vector<std::vector<float>> blocks(kBlocksInFlight,
                                           std::vector<float>(size_t(kBlockFrames) * channels));
    std::vector<size_t> frames(kBlocksInFlight);
    const qint64 blockBytes = qint64(blocks[0].size() * sizeof(float));
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<size_t> freeBlocks;
    std::deque<size_t> filledBlocks;
    for (size_t b = 0; b < blocks.size(); ++b)
        freeBlocks.push_back(b);
    bool decoded = false;
    std::thread meter([&] {
        for (;;) {
            size_t b = 0;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return !filledBlocks.empty() || decoded; });
                if (filledBlocks.empty())
                    return;
                b = filledBlocks.front();
                filledBlocks.pop_front();
            }
            ebur128_add_frames_float(state.get(), blocks[b].data(), frames[b]);
            {
                const std::lock_guard lock(mutex);
                freeBlocks.push_back(b);
            }
            changed.notify_all();
        }
    });
    bool cancelled = false;
    for (;;) {
        if (keepGoing && !keepGoing()) {
            cancelled = true;
            break;
        }
        size_t b = 0;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return !freeBlocks.empty(); });
            b = freeBlocks.front();
            freeBlocks.pop_front();
        }
        const qint64 got = decoder.read(reinterpret_cast<char*>(blocks[b].data()), blockBytes);
        // Below zero: what decoded so far is the song; the rest is damage.
        if (got <= 0)
            break;
        frames[b] = size_t(got / decoder.bytesPerFrame());
        {
            const std::lock_guard lock(mutex);
            filledBlocks.push_back(b);
        }
        changed.notify_all();
        if (progress)
            progress(decoder.bytesFed(), decoder.fileSize());
    }
    {
        const std::lock_guard lock(mutex);
        decoded = true;
    }
    changed.notify_all();
    meter.join();
    if (cancelled)
        return {Failure::Cancelled, {}, path};
    return finishMeasuring(state.get(), channels, path, loudness);
}

void MeasureLoudnessInOrder(const QStringList& files,
                            const std::function<void(qsizetype index, const Result& measured,
                                                     const Loudness& loudness)>& report) {
    struct Outcome {
        bool done = false;
        Result measured;
        Loudness loudness;
    };
    std::vector<Outcome> outcomes(size_t(files.size()));
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        for (qsizetype i = next++; i < files.size(); i = next++) {
            Loudness loudness;
            const Result measured = MeasureLoudness(files[i], loudness);
            const std::lock_guard lock(mutex);
            outcomes[size_t(i)] = {true, measured, loudness};
            finished.notify_one();
        }
    };
    const qsizetype helpers =
        std::min<qsizetype>(files.size(), std::max(1u, std::thread::hardware_concurrency())) - 1;
    std::vector<std::thread> threads;
    for (qsizetype t = 0; t < helpers; ++t)
        threads.emplace_back(work);
    // With one core (or one file) the calling thread measures everything;
    // otherwise it reports while the others measure.
    if (helpers <= 0)
        work();
    for (qsizetype i = 0; i < files.size(); ++i) {
        Outcome outcome;
        {
            std::unique_lock lock(mutex);
            finished.wait(lock, [&] { return outcomes[size_t(i)].done; });
            outcome = outcomes[size_t(i)];
        }
        report(i, outcome.measured, outcome.loudness);
    }
    for (std::thread& thread : threads)
        thread.join();
}

std::optional<LoudnessCache::FileState> LoudnessCache::stateOf(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    return FileState{info.size(), info.lastModified().toMSecsSinceEpoch()};
}

QString LoudnessCache::keyOf(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

std::optional<Loudness> LoudnessCache::find(const QString& path) const {
    const QString key = keyOf(path);
    Measured known;
    {
        const QMutexLocker locker(&m_mutex);
        const auto found = m_known.constFind(key);
        if (found == m_known.constEnd())
            return std::nullopt;
        known = *found;
    }
    const std::optional<FileState> now = stateOf(path);
    if (!now || now->size != known.size || now->modifiedMs != known.modifiedMs)
        return std::nullopt;
    return known.loudness;
}

Result LoudnessCache::measure(const QString& path, Loudness& loudness,
                              const std::function<bool()>& keepGoing,
                              const MeasureProgress& progress) {
    if (const std::optional<Loudness> known = find(path)) {
        loudness = *known;
        return {};
    }
    // Measured outside the lock: two threads measuring one file at once
    // cost a decode, not a wait. The state is taken before reading, so a
    // file changed meanwhile is measured again next time.
    const std::optional<FileState> before = stateOf(path);
    QString sha256;
    const FileIdentity hashed = IdentityOf(path, true);
    if (!m_folder.isEmpty()) {
        // A file unchanged since it was hashed here is not read again.
        sha256 = digestOf(path, hashed);
        if (sha256.isEmpty() && Sha256OfFile(path, sha256, keepGoing).ok() &&
            IdentityOf(path, true) == hashed)
            rememberDigest(path, hashed, sha256);
    }
    if (!sha256.isEmpty()) {
        if (const std::optional<Loudness> recalled = recall(sha256)) {
            loudness = *recalled;
            if (before) {
                const QMutexLocker locker(&m_mutex);
                m_known.insert(keyOf(path), {before->size, before->modifiedMs, loudness});
            }
            return {};
        }
    }
    const Result measured = MeasureLoudness(path, loudness, keepGoing, progress);
    if (measured.ok() && before) {
        const QMutexLocker locker(&m_mutex);
        m_known.insert(keyOf(path), {before->size, before->modifiedMs, loudness});
    }
    // Remembered only when the file is still what was hashed.
    if (measured.ok() && !sha256.isEmpty() && IdentityOf(path, true) == hashed)
        remember(sha256, loudness);
    return measured;
}

QString LoudnessCache::folderBeside(const QString& originalsRoot) {
    return QFileInfo(originalsRoot).absolutePath() + QStringLiteral("/loudness");
}

// One line: the integrated loudness in LUFS (or "silent") and the linear
// peak, written with every digit.
std::optional<Loudness> LoudnessLines::readLoudness(const QByteArray& line) {
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words.size() != 2)
        return std::nullopt;
    Loudness loudness;
    bool lufsOk = true;
    bool peakOk = false;
    loudness.lufs = words[0] == "silent" ? -HUGE_VAL : words[0].toDouble(&lufsOk);
    loudness.peak = words[1].toDouble(&peakOk);
    if (!lufsOk || !peakOk || !std::isfinite(loudness.peak) || loudness.peak < 0 ||
        loudness.peak > kHighestPeak ||
        (words[0] != "silent" && (!std::isfinite(loudness.lufs) || loudness.lufs < kLowestLufs ||
                                  loudness.lufs > kHighestLufs)))
        return std::nullopt;
    return loudness;
}

std::optional<Loudness> LoudnessCache::recall(const QString& sha256) const {
    QFile file(m_folder + u'/' + sha256);
    // A file, not a FIFO or a device someone put there, and a small one.
    const QFileInfo info(file.fileName());
    if (!info.isFile() || info.isSymLink() || info.size() > kRememberedMaxBytes ||
        !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return LoudnessLines::readLoudness(file.read(kRememberedMaxBytes));
}

// Best effort: what cannot be remembered is measured again another time.
// The digest is remembered by the file's absolute path, with its identity
// when it was hashed: "device file size modified changed sha256" on one line,
// in a file named by the SHA-256 of the path.
QString LoudnessCache::pathRecordOf(const QString& path) const {
    return m_folder + QStringLiteral("/paths/") + Sha256OfBytes(keyOf(path).toUtf8());
}

std::optional<LoudnessLines::PathRecord> LoudnessLines::readPathRecord(const QByteArray& line) {
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words.size() != 6)
        return std::nullopt;
    bool ok[5] = {};
    PathRecord record;
    record.identity.valid = true;
    record.identity.device = words[0].toULongLong(&ok[0]);
    record.identity.file = words[1].toULongLong(&ok[1]);
    record.identity.size = words[2].toLongLong(&ok[2]);
    record.identity.modifiedNs = words[3].toLongLong(&ok[3]);
    record.identity.changedNs = words[4].toLongLong(&ok[4]);
    record.sha256 = QString::fromLatin1(words[5]);
    if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) ||
        !IsDigest(record.sha256))
        return std::nullopt;
    return record;
}

QString LoudnessCache::digestOf(const QString& path, const FileIdentity& identity) const {
    if (!identity.valid)
        return {};
    QFile file(pathRecordOf(path));
    const QFileInfo info(file.fileName());
    if (!info.isFile() || info.isSymLink() || info.size() > kPathRecordMaxBytes ||
        !file.open(QIODevice::ReadOnly))
        return {};
    const std::optional<LoudnessLines::PathRecord> record =
        LoudnessLines::readPathRecord(file.read(kPathRecordMaxBytes));
    return record && record->identity == identity ? record->sha256 : QString();
}

namespace {
// A remembered line, put in place whole by a rename but not flushed: what is
// remembered only saves measuring again, and a line a power cut damaged is
// found unexpected and measured again, while flushing one for each of a
// game's thousands of tracks would hold up the disk for everything else.
void writeRemembered(const QString& path, const QByteArray& line) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return;
    QFile file(path + QStringLiteral(".new-") +
               QString::number(QRandomGenerator::global()->generate64(), 16));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return;
    const bool written = file.write(line) == line.size() && file.flush();
    file.close();
    std::error_code error;
    if (written)
        std::filesystem::rename(QFileInfo(file.fileName()).filesystemFilePath(),
                                QFileInfo(path).filesystemFilePath(), error);
    if (!written || error)
        file.remove();
}
} // namespace

void LoudnessCache::rememberDigest(const QString& path, const FileIdentity& identity,
                                   const QString& sha256) const {
    if (!identity.valid)
        return;
    writeRemembered(pathRecordOf(path),
                    QByteArray::number(identity.device) + ' ' + QByteArray::number(identity.file) +
                        ' ' + QByteArray::number(identity.size) + ' ' +
                        QByteArray::number(identity.modifiedNs) + ' ' +
                        QByteArray::number(identity.changedNs) + ' ' + sha256.toLatin1() + '\n');
}

void LoudnessCache::remember(const QString& sha256, const Loudness& loudness) const {
    const QByteArray lufs =
        loudness.silent() ? QByteArray("silent") : QByteArray::number(loudness.lufs, 'g', 17);
    writeRemembered(m_folder + u'/' + sha256,
                    lufs + ' ' + QByteArray::number(loudness.peak, 'g', 17) + '\n');
}

int GainStepsToMatch(const Loudness& target, const Loudness& song) {
    if (target.silent() || song.silent() || song.peak <= 0)
        return 0;
    int steps = int(std::lround((target.lufs - song.lufs) / kStepDb));
    // Each step multiplies every sample by 2^(1/4).
    while (steps > 0 && song.peak * std::pow(2.0, steps / 4.0) > 1.0)
        --steps;
    return steps;
}

double GainToMatch(const Loudness& target, const Loudness& song) {
    if (target.silent() || song.silent() || song.peak <= 0)
        return 0;
    return std::min(target.lufs - song.lufs, -20.0 * std::log10(song.peak));
}
