// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/player/DecodingAudioDevice.h"

#include <cstring>

namespace {
// About 50 ms of CD-quality stereo: small enough to decode in well under a
// millisecond, enough for the sound server to start on.
constexpr qint64 kFirstBlock = 8192;
} // namespace

bool DecodingAudioDevice::start(const QString& path, int passes) {
    if (passes < 1)
        return false;
    // MP3s with libmpg123, as before; anything else through FFmpeg.
    m_other = !m_decoder.open(path, Mp3Decoder::Samples::Int16);
    if (m_other && !m_reader.open(path))
        return false;
    m_passesLeft = passes;
    m_ahead.resize(kFirstBlock);
    const qint64 got = decode(m_ahead.data(), m_ahead.size());
    if (got <= 0)
        return false; // frames that decode to nothing are nothing to play
    m_ahead.resize(got);
    // Unbuffered: what is read is what was asked for, so `delivered` counts
    // the samples handed on, not a read-ahead.
    return open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

int DecodingAudioDevice::sampleRate() const {
    return m_other ? m_reader.sampleRate() : m_decoder.sampleRate();
}

int DecodingAudioDevice::channels() const {
    return m_other ? m_reader.channels() : m_decoder.channels();
}

QAudioFormat DecodingAudioDevice::format() const {
    QAudioFormat format;
    format.setSampleRate(sampleRate());
    format.setChannelCount(channels());
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

qint64 DecodingAudioDevice::bytesAvailable() const {
    // There is always more until the end.
    return m_finished ? 0 : m_ahead.size() + kFirstBlock + QIODevice::bytesAvailable();
}

qint64 DecodingAudioDevice::readData(char* data, qint64 maxSize) {
    qint64 written = 0;
    if (!m_ahead.isEmpty()) {
        written = std::min<qint64>(maxSize, m_ahead.size());
        std::memcpy(data, m_ahead.constData(), size_t(written));
        m_ahead.remove(0, written);
    }
    if (written < maxSize) {
        const qint64 got = decode(data + written, maxSize - written);
        if (got > 0)
            written += got;
    }
    m_delivered += written;
    return written;
}

qint64 DecodingAudioDevice::decode(char* data, qint64 maxSize) {
    while (!m_finished) {
        const qint64 got = m_other ? m_reader.read(data, maxSize) : m_decoder.read(data, maxSize);
        if (got > 0) {
            m_passBytes += got;
            return got;
        }
        if (maxSize < (m_other ? m_reader.bytesPerFrame() : m_decoder.bytesPerFrame()))
            return 0;
        // The end of a pass, or a file that stopped decoding: the next pass
        // starts over, unless this one gave nothing (then neither would it).
        if (--m_passesLeft <= 0 || m_passBytes == 0 ||
            !(m_other ? m_reader.rewind() : m_decoder.rewind())) {
            m_finished = true;
            return 0;
        }
        m_passBytes = 0;
    }
    return 0;
}
