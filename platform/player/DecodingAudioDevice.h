// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Mp3Decoder.h"
#include "platform/SongReader.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QIODevice>

// The PCM of a song (an MP3, or another format FFmpeg reads) played a number
// of times over, decoded as it is read. The
// first block is decoded when the device starts, so the first read is a copy;
// later blocks are decoded on each read, as the sink makes room for them.
class DecodingAudioDevice final : public QIODevice {
public:
    DecodingAudioDevice() = default;

    // Opens `path` for `passes` plays in a row; false when it cannot be
    // played (no audio in it, nothing decodes, unreadable).
    bool start(const QString& path, int passes);

    QAudioFormat format() const;

    // The bytes read from it so far.
    qint64 delivered() const { return m_delivered; }

    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_finished; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 decode(char* data, qint64 maxSize);

    int sampleRate() const;
    int channels() const;

    Mp3Decoder m_decoder;
    // Songs that hold no MPEG audio; used when `m_other`.
    SongReader m_reader;
    bool m_other = false;
    QByteArray m_ahead;
    int m_passesLeft = 0;
    qint64 m_passBytes = 0;
    bool m_finished = false;
    qint64 m_delivered = 0;
};
