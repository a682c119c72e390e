#pragma once
// PortAudio for the wave device, the sound-check player and Beep: started on first use, on the
// device chosen at start-up (--audio-device, or the default output).

#include <portaudio.h>

#include <cstdio>

// Starts PortAudio once per process; paNoError when it runs.
PaError EnsurePortAudio();

// Opens (does not start) a float output stream on the chosen device, for streams of the layer's
// own beside the wave device. Null when the device is missing or refuses the format.
PaStream* OpenPortAudioFloatStream(double rate, int channels, PaStreamCallback* callback,
                                   void* userData);

// One line per output device: index, name, host API, default rate, whether it is the default,
// whether it reaches the hardware or a sound server, at what rate, and the server's sink.
// Returns the exit status.
int ListPortAudioDevices(FILE* out);

// Ends PortAudio; every stream of ours must be closed by then.
void ShutdownPortAudio();
