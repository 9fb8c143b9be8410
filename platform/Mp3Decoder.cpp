// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Mp3Decoder.h"

#include "platform/MpegFrames.h"

#include <mpg123.h>

#include <mutex>

namespace {
// Fed in blocks this size: a few frames, so the first samples come out after
// reading a few kilobytes, not the whole file.
constexpr qint64 kFeedBlock = 16 * 1024;

void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}
} // namespace

Mp3Decoder::Mp3Decoder() = default;

Mp3Decoder::~Mp3Decoder() {
    if (m_handle)
        mpg123_delete(m_handle);
}

int Mp3Decoder::bytesPerFrame() const {
    return m_channels * (m_samples == Samples::Int16 ? 2 : 4);
}

bool Mp3Decoder::open(const QString& path, Samples samples) {
    m_samples = samples;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    const std::optional<MpegStreamStart> stream = FindMpegStream(m_file);
    // Layers I and II are not what this program plays, and a file that is
    // one of them is not taken as an MP3 anywhere else either.
    if (!stream || stream->layer != 3)
        return false;
    m_streamOffset = stream->offset;

    initialiseOnce();
    m_handle = mpg123_new(nullptr, nullptr);
    if (!m_handle)
        return false;
    mpg123_param(m_handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // One encoding at whatever rate and channel count the file has.
    mpg123_format_none(m_handle);
    const int encoding = samples == Samples::Int16 ? MPG123_ENC_SIGNED_16 : MPG123_ENC_FLOAT_32;
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(m_handle, rates[i], MPG123_MONO | MPG123_STEREO, encoding);
    if (!start())
        return false;

    if (!learnFormat() || m_rate <= 0 || m_channels <= 0)
        return false;
    // From now on only this format comes out: frames of another rate or
    // channel count later in the file (two songs joined) are resampled and
    // remixed by the decoder, so what plays keeps its speed.
    mpg123_format_none(m_handle);
    return mpg123_format(m_handle, m_rate, m_channels == 1 ? MPG123_MONO : MPG123_STEREO,
                         encoding) == MPG123_OK;
}

bool Mp3Decoder::learnFormat() {
    // In feed mode the decoder asks for bytes until it has seen a frame.
    for (;;) {
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        const int rc = mpg123_getformat(m_handle, &rate, &channels, &encoding);
        if (rc == MPG123_OK) {
            if (m_rate == 0) {
                m_rate = int(rate);
                m_channels = channels;
            }
            return rate == m_rate && channels == m_channels;
        }
        if (rc != MPG123_NEED_MORE || !feedMore())
            return false;
    }
}

bool Mp3Decoder::sameFormat() {
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    return mpg123_getformat(m_handle, &rate, &channels, &encoding) == MPG123_OK && rate == m_rate &&
           channels == m_channels;
}

bool Mp3Decoder::start() {
    m_ended = false;
    m_fileDone = false;
    return m_file.seek(m_streamOffset) && mpg123_open_feed(m_handle) == MPG123_OK;
}

bool Mp3Decoder::feedMore() {
    if (m_fileDone)
        return false;
    char block[kFeedBlock];
    const qint64 got = m_file.read(block, kFeedBlock);
    if (got <= 0) {
        m_fileDone = true;
        return false;
    }
    return mpg123_feed(m_handle, reinterpret_cast<const unsigned char*>(block), size_t(got)) ==
           MPG123_OK;
}

qint64 Mp3Decoder::read(char* out, qint64 size) {
    if (!m_handle || m_ended)
        return 0;
    size -= size % bytesPerFrame();
    if (size <= 0)
        return 0;
    // A decoder that neither writes nor asks for more would spin here; a few
    // rounds without either end the stream instead.
    int idle = 0;
    while (idle++ < 64) {
        size_t done = 0;
        const int rc =
            mpg123_read(m_handle, reinterpret_cast<unsigned char*>(out), size_t(size), &done);
        // Samples may come with the news of a new format: they are still
        // of the old one, what follows of the new.
        if (rc == MPG123_NEW_FORMAT && !sameFormat())
            m_ended = true;
        if (done > 0)
            return qint64(done);
        if (m_ended)
            return 0;
        switch (rc) {
        case MPG123_NEED_MORE:
            if (!feedMore()) {
                m_ended = true;
                return 0;
            }
            idle = 0;
            break;
        case MPG123_NEW_FORMAT:
            break; // the same format again, as the decoder was told to give
        case MPG123_DONE:
            m_ended = true;
            return 0;
        case MPG123_OK:
            break;
        default:
            m_ended = true;
            return -1;
        }
    }
    m_ended = true;
    return -1;
}

bool Mp3Decoder::rewind() {
    if (!m_handle)
        return false;
    mpg123_close(m_handle);
    if (!start())
        return false;
    return learnFormat();
}
