#pragma once

#include "platform/AudioFileInspector.h"

// Reads MPEG audio headers and tags with TagLib.
class TagLibAudioInspector final : public AudioFileInspector {
public:
    AudioFileFacts inspect(const QString& path) override;
};
