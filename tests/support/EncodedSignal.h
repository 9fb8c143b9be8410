// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "support/SongMaker.h"

// MP3 files of known content for the tests, encoded by LAME from signals made
// here: sines of a known level, silence, in every kind of MPEG audio frame.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <cmath>

struct Signal {
    double frequency = 1000; // Hz
    double levelDbfs = -20;  // the sine's peak; below -200 is silence
    double seconds = 3;
    int sampleRate = 44100;
    bool stereo = true;
    bool rightSilent = false; // a stereo signal on the left channel only
};

// 16-bit little-endian PCM of `signal`.
inline QByteArray pcmOf(const Signal& signal) {
    const int channels = signal.stereo ? 2 : 1;
    const qint64 frames = qint64(signal.seconds * signal.sampleRate);
    const double amplitude = signal.levelDbfs < -200 ? 0 : std::pow(10.0, signal.levelDbfs / 20);
    QByteArray pcm(frames * channels * 2, '\0');
    auto* out = reinterpret_cast<qint16*>(pcm.data());
    for (qint64 i = 0; i < frames; ++i) {
        const double value =
            amplitude * std::sin(2 * M_PI * signal.frequency * double(i) / signal.sampleRate);
        const auto sample = qint16(std::lround(value * 32767));
        for (int c = 0; c < channels; ++c)
            out[i * channels + c] = (c == 1 && signal.rightSilent) ? qint16(0) : sample;
    }
    return pcm;
}

// Encodes `signal` into `mp3` with lame and its `options` (mode, bitrate, CRC,
// tags...). Returns lame's complaint, empty on success.
inline QString encode(const Signal& signal, const QString& mp3, const QStringList& options = {}) {
    const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
    if (lame.isEmpty())
        return QStringLiteral("lame is not installed (scripts/install-deps.sh)");
    const QString raw = mp3 + QStringLiteral(".raw");
    QFile file(raw);
    if (!file.open(QIODevice::WriteOnly) || file.write(pcmOf(signal)) < 0)
        return QStringLiteral("cannot write ") + raw;
    file.close();
    QStringList args{
        QStringLiteral("--quiet"),    QStringLiteral("-r"),
        QStringLiteral("--signed"),   QStringLiteral("--little-endian"),
        QStringLiteral("--bitwidth"), QStringLiteral("16"),
        QStringLiteral("-s"),         QString::number(signal.sampleRate / 1000.0),
        QStringLiteral("-m"),         signal.stereo ? QStringLiteral("s") : QStringLiteral("m")};
    args += options;
    args << raw << mp3;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(lame, args);
    const bool done = process.waitForFinished(60000);
    QFile::remove(raw);
    if (!done || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("lame failed (%1, exit code %2): %3")
            .arg(done ? process.exitStatus() == QProcess::NormalExit ? QStringLiteral("ended")
                                                                     : QStringLiteral("crashed")
                      : process.errorString())
            .arg(process.exitCode())
            .arg(QString::fromLocal8Bit(process.readAll()));
    return {};
}

// Writes `signal` as a 16-bit WAV file; false when it cannot.
inline bool writeWav(const Signal& signal, const QString& path) {
    const QByteArray pcm = pcmOf(signal);
    const int channels = signal.stereo ? 2 : 1;
    QByteArray header;
    const auto u32 = [&header](quint32 v) {
        for (int i = 0; i < 4; ++i)
            header += char((v >> (8 * i)) & 0xff);
    };
    const auto u16 = [&header](quint16 v) {
        header += char(v & 0xff);
        header += char(v >> 8);
    };
    header += "RIFF";
    u32(quint32(36 + pcm.size()));
    header += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(quint16(channels));
    u32(quint32(signal.sampleRate));
    u32(quint32(signal.sampleRate * channels * 2));
    u16(quint16(channels * 2));
    u16(16);
    header += "data";
    u32(quint32(pcm.size()));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(header + pcm) == header.size() + pcm.size();
}

// Writes `signal` into `path` with ffmpeg and its `options` (the format
// follows the file's ending). Returns ffmpeg's complaint, empty on success.
inline QString transcode(const Signal& signal, const QString& path,
                         const QStringList& options = {}) {
    if (SongMaker::program().isEmpty())
        return QStringLiteral("ffmpeg is not installed (scripts/install-deps.sh)");
    const QString wav = path + QStringLiteral(".wav");
    if (!writeWav(signal, wav))
        return QStringLiteral("cannot write ") + wav;
    const QString error = SongMaker::make(
        QStringList{QStringLiteral("-i"), SongMaker::fileArgument(wav)} + options, path);
    QFile::remove(wav);
    return error;
}
