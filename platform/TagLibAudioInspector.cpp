// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/TagLibAudioInspector.h"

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
#ifdef Q_OS_WIN
    TagLib::MPEG::File file(reinterpret_cast<const wchar_t*>(path.utf16()), true,
                            TagLib::AudioProperties::Average);
#else
    TagLib::MPEG::File file(QFile::encodeName(path).constData(), true,
                            TagLib::AudioProperties::Average);
#endif
    if (!file.isValid())
        return facts;
    if (const TagLib::MPEG::Properties* audio = file.audioProperties()) {
        facts.lengthMs = audio->lengthInMilliseconds();
        facts.bitrateKbps = audio->bitrate();
        facts.isMpegAudio = facts.lengthMs > 0;
    }
    if (const TagLib::Tag* tag = file.tag()) {
        facts.title = fromTagLib(tag->title());
        facts.artist = fromTagLib(tag->artist());
    }
    return facts;
}
