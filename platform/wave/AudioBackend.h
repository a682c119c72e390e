#pragma once
// Where the sound goes, chosen once for the whole process before the window opens: the sound
// card through PortAudio (the default), no sound card at all (null), or the tests' manual device.
// The wave device, the sound-check player and Beep all go to the same place.

#include "platform/wave/WaveOutDevice.h"

#include <memory>
#include <string>

enum class AudioBackendKind { PortAudio, Null, Manual };

// portAudioDevice: a PortAudio device name or index; empty for the default output.
void SelectAudioBackend(AudioBackendKind kind, const std::string& portAudioDevice = {});
AudioBackendKind SelectedAudioBackend();
const std::string& SelectedPortAudioDevice();

// Starts pulling samples from a freshly made device on the selected backend.
MMRESULT StartAudioOutput(WaveOutDevice& device, std::unique_ptr<AudioOutput>& output);

// Each backend's own start (AudioBackendPortAudio.cpp, AudioBackendNull.cpp, AudioBackendManual.cpp).
MMRESULT StartPortAudioOutput(WaveOutDevice& device, std::unique_ptr<AudioOutput>& output);
MMRESULT StartNullOutput(WaveOutDevice& device, std::unique_ptr<AudioOutput>& output);
MMRESULT StartManualOutput(WaveOutDevice& device, std::unique_ptr<AudioOutput>& output);
