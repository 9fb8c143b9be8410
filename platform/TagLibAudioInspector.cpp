// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/TagLibAudioInspector.h"

#include "platform/MpegFrames.h"

#include <QFile>
#include <QFileInfo>

#include <taglib/mpegfile.h>
#include <taglib/tag.h>

namespace {
QString fromTagLib(const TagLib::String& text) {
    return QString::fromStdWString(text.toWString()).trimmed();
}
} // namespace

AudioFileFacts TagLibAudioInspector::inspect(const QString& path) {
    AudioFileFacts facts;
    // TagLib opens folders and devices too; only a regular file is a song.
    if (!QFileInfo(path).isFile())
        return facts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return facts;
    // Decided from the first frames, in bounded time whatever the file's size.
    const std::optional<MpegStreamStart> stream = FindMpegStream(file);
    if (!stream)
        return facts;

    // The length as TagLib works it out, without its scan for the last frame:
    // from the frame count of a Xing, Info or VBRI header, else from the
    // bitrate and the bytes of audio (an ID3v1 tag at the end is no audio).
    qint64 audioBytes = file.size() - stream->offset;
    if (file.size() >= 128 && file.seek(file.size() - 128) && file.read(3) == "TAG")
        audioBytes -= 128;
    // A header's frame count is trusted only as far as the bytes could hold
    // that many frames: below MPEG's lowest bit rate (8 kbit/s) the count is
    // a claim of the header's, not the song's (1.5 KB said to be 10,388 hours).
    constexpr int kLowestKbps = 8;
    const qint64 claimedMs =
        stream->frames > 0 ? stream->frames * stream->samplesPerFrame * 1000 / stream->sampleRate
                           : 0;
    if (claimedMs > 0 && audioBytes * 8 / claimedMs >= kLowestKbps) {
        facts.lengthMs = claimedMs;
        facts.bitrateKbps = int(audioBytes * 8 / facts.lengthMs);
    } else {
        facts.lengthMs = audioBytes * 8 / stream->bitrateKbps;
        facts.bitrateKbps = stream->bitrateKbps;
    }
    // Layers I and II are other formats: no game plays them as its MP3s.
    facts.isMpegAudio = stream->layer == 3 && facts.lengthMs > 0;
    file.close();

    // Tags only: with frames at the start TagLib reads no further than them.
#ifdef Q_OS_WIN
    TagLib::MPEG::File tagged(reinterpret_cast<const wchar_t*>(path.utf16()), false);
#else
    TagLib::MPEG::File tagged(QFile::encodeName(path).constData(), false);
#endif
    if (const TagLib::Tag* tag = tagged.isValid() ? tagged.tag() : nullptr) {
        facts.title = fromTagLib(tag->title());
        facts.artist = fromTagLib(tag->artist());
    }
    return facts;
}
