/*
 * Holds the process-wide backend choice and starts outputs on it. The variables have no lock, so
 * choose before other threads read them.
 */
#include "platform/wave/AudioBackend.h"

namespace {
AudioBackendKind g_backend = AudioBackendKind::PortAudio;
std::string g_portAudioDevice;
}  // namespace

void SelectAudioBackend(AudioBackendKind kind, const std::string& portAudioDevice) {
    g_backend = kind;
    g_portAudioDevice = portAudioDevice;
}

AudioBackendKind SelectedAudioBackend() { return g_backend; }

const std::string& SelectedPortAudioDevice() { return g_portAudioDevice; }

MMRESULT StartAudioOutput(WaveOutDevice& device, std::unique_ptr<AudioOutput>& output) {
    switch (g_backend) {
    case AudioBackendKind::Null:
        return StartNullOutput(device, output);
    case AudioBackendKind::Manual:
        return StartManualOutput(device, output);
    // Leaves the switch for the PortAudio start below, which also takes any value without a case.
    case AudioBackendKind::PortAudio:
        break;
    }
    return StartPortAudioOutput(device, output);
}
