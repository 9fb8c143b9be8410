// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFile>
#include <QString>

struct mpg123_handle_struct;

// Decodes an MP3 file to interleaved PCM with libmpg123, a block at a time.
// The file is read through QFile and fed to the decoder, so any path Qt can
// open works (on Windows too) and the decoder never sees the file system.
// Decoding starts at the first frame of a real MPEG audio stream (see
// FindMpegStream); a file without one does not open, so noise that happens to
// hold a few frame-like bytes plays nothing rather than a burst of garbage.
class Mp3Decoder {
public:
    enum class Samples { Int16, Float32 };

    Mp3Decoder();
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    // Opens `path` and decodes up to its first frame to learn the format.
    // False when the file cannot be read or holds no MPEG audio stream.
    bool open(const QString& path, Samples samples = Samples::Int16);

    int sampleRate() const { return m_rate; }
    int channels() const { return m_channels; }
    int bytesPerFrame() const; // one sample of every channel

    // Decodes up to `size` bytes (whole sample frames) into `out`. Returns the
    // bytes written: 0 at the end of the stream (or for a `size` below one
    // sample frame), -1 when decoding fails.
    // Frames of another sample rate or channel count later in the file come
    // out in the first frames' format, resampled and remixed.
    qint64 read(char* out, qint64 size);

    // Back to the first frame, for playing a file again.
    bool rewind();

    bool atEnd() const { return m_ended; }

    // How much of the file has gone to the decoder, of how much: the share
    // of the work done, for a progress bar.
    qint64 bytesFed() const { return m_file.pos(); }
    qint64 fileSize() const { return m_file.size(); }

private:
    bool start();
    bool learnFormat();
    bool sameFormat();
    bool feedMore();

    QFile m_file;
    qint64 m_streamOffset = 0;
    Samples m_samples = Samples::Int16;
    mpg123_handle_struct* m_handle = nullptr;
    int m_rate = 0;
    int m_channels = 0;
    bool m_ended = false;
    bool m_fileDone = false;
};
