#pragma once
// What the layer tells of an open wave device beyond the waveOut calls: where its stream goes
// once it leaves the device (its name and back end: WaveOutDescribe in WaveOut.h).

#include "platform/wave/AudioDeviceRoute.h"
#include "platform/wave/WaveOut.h"

// Through a sound server or not, and at what rate the server's sink runs, as the server said
// right after the stream started. NoServer for a bad handle.
WaveStreamRoute WaveOutRoute(HWAVEOUT hwo);
