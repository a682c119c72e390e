#pragma once
// Our stream among those the sound server reports.

#include "platform/wave/SoundServer.h"

#include <string>

// The newest of our streams in that format (e.g. 96000, 1, "s16le"), or null.
const SoundServerStream* FindSoundServerStream(const SoundServerReport& report, double rate,
                                               int channels, const std::string& format);
