#pragma once
// What the streams beside the wave device play, for a back end that plays them: Beep's tone and
// the sound check's recording. Requests come from the UI thread; frames are rendered on the
// stream's thread (real time: no lock, no allocation).

#include "platform/wave/SoundBackend.h"
#include "platform/window/WinTypes.h"

#include <atomic>
#include <cstddef>

// A sine with a few milliseconds of fade at each end; float, mono.
class ToneSignal {
public:
    static constexpr double kRate = 96000.0;

    // UI thread: the next tone, replacing one that still sounds.
    void Request(DWORD frequency, DWORD milliseconds);
    // The stream's thread: the next `frames` frames, silence once the tone is over.
    void Render(float* out, unsigned long frames);

private:
    float Envelope() const;

    // A request: the UI thread stores frequency and length, then bumps the sequence number.
    std::atomic<DWORD> m_frequency{0};
    std::atomic<DWORD> m_milliseconds{0};
    std::atomic<unsigned> m_sequence{0};
    // The stream thread's own.
    unsigned m_seen = 0;
    double m_step = 0.0;  // phase step, radians per sample
    double m_phase = 0.0;
    long m_length = 0;
    long m_done = 0;
    long m_fade = 0;
};

// A decoded sound played once or looped without a gap, in its own format.
class LoopedSound {
public:
    LoopedSound(DecodedSound sound, bool loop) : m_sound(std::move(sound)), m_loop(loop) {}
    const DecodedSound& Sound() const { return m_sound; }
    // The stream's thread: the next `frames` frames, interleaved; silence after a single play.
    void Render(float* out, unsigned long frames);

private:
    DecodedSound m_sound;
    bool m_loop;
    size_t m_position = 0;  // in frames
};

// Mono at `rate`, linearly interpolated: for a device that refuses the sound's own format.
DecodedSound ToMono(const DecodedSound& from, int rate);
