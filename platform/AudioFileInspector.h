// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// What a file holds as audio, as far as a replacement and the MP3 list care.
struct AudioFileFacts {
    bool isMpegAudio = false; // MPEG audio Layer III frames with a length above zero
    qint64 lengthMs = 0;
    int bitrateKbps = 0;
    QString title;  // empty when untagged
    QString artist; // empty when untagged
};

// Looks inside audio files without playing them.
class AudioFileInspector {
public:
    virtual ~AudioFileInspector() = default;

    // Safe to call from any thread.
    virtual AudioFileFacts inspect(const QString& path) = 0;
};
