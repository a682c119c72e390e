#pragma once
// The sound card through PortAudio: the wave device's stream, and Beep's tone and the sound check
// on streams of their own, all on the device chosen at start-up (--audio-device, or the default
// output). PortAudio starts on first use.

#include "platform/wave/SoundBackend.h"

#include <portaudio.h>

#include <cstdio>
#include <memory>
#include <string>

class LoopedSound;
class QTimer;
class ToneSignal;

class PortAudioBackend final : public SoundBackend {
public:
    // `device`: a PortAudio device name or index; empty for the default output.
    explicit PortAudioBackend(std::string device = {});
    ~PortAudioBackend() override;

    const std::string& Device() const { return m_device; }

    MMRESULT StartWaveOutput(WaveOutDevice& device, std::unique_ptr<WaveOutput>& output) override;
    bool PlayTone(DWORD frequency, DWORD milliseconds) override;
    void StopTone() override;
    bool PlaySound(const std::string& file, DecodedSound sound, bool loop) override;
    void StopSound() override;

private:
    std::string m_device;
    // Beep's tone plays on a stream opened at a beep and kept open, silent, until a second after
    // the last beep has ended: a stream stopped sooner would lose the tone's end, and one kept
    // open for good would cost wake-ups for nothing.
    std::unique_ptr<ToneSignal> m_tone;
    PaStream* m_toneStream = nullptr;
    std::unique_ptr<QTimer> m_toneIdle;
    std::unique_ptr<LoopedSound> m_sound;
    PaStream* m_soundStream = nullptr;
};

// One line per output device: index, name, host API, default rate, whether it is the default,
// whether it reaches the hardware or a sound server, at what rate, and the server's sink.
// Returns the exit status.
int ListPortAudioDevices(FILE* out);

// Ends PortAudio; every stream of ours must be closed by then.
void ShutdownPortAudio();
