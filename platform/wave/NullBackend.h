#pragma once
// No sound card (--audio-device null): the wave device is paced in real time by the steady clock
// and its samples are thrown away (after the recorder, if any, has seen them); tones and sounds
// play nowhere and count as played.

#include "platform/wave/SoundBackend.h"

class NullBackend final : public SoundBackend {
public:
    MMRESULT StartWaveOutput(WaveOutDevice& device, std::unique_ptr<WaveOutput>& output) override;
    bool PlayTone(DWORD, DWORD) override { return true; }
    void StopTone() override {}
    bool PlaySound(const std::string&, DecodedSound, bool) override { return true; }
    void StopSound() override {}
};
