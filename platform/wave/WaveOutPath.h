#pragma once
// What the layer tells of an open wave device beyond the waveOut calls: the device it plays on,
// and where its stream goes from there.

#include "platform/wave/AudioDeviceRoute.h"
#include "platform/wave/WaveOut.h"

#include <string>

// The device's name as --audio-device names it (the default output's own name when none was
// chosen; "null" for no sound card). Empty for a bad handle.
std::string WaveOutDeviceName(HWAVEOUT hwo);

// Through a sound server or not, and at what rate the server's sink runs, as the server said
// right after the stream started. NoServer for a bad handle.
WaveStreamRoute WaveOutRoute(HWAVEOUT hwo);
