#pragma once
// The tests' sound back end, the manual device: nothing plays until a test says how many samples
// have, whatever would have reached the sound card (samples, beeps, the sound check) is kept for
// the test, and a failure armed here makes the device fail that call.

#include "platform/wave/WaveOut.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ManualAudio {

// The device's name (WaveOutDescribe): a calibration for it is kept under this name.
inline constexpr char kDeviceName[] = "manual";

// Installs the manual backend for the whole process and forgets everything kept so far:
// samples, beeps, the sound check, armed failures and the underrun count.
void Use();

// Every open device consumes `samples` samples now, on the calling thread, and posts
// MM_WOM_DONE for each buffer that finished and MM_WOM_UNDERRUN for a dry spell, as the sound
// card's device does.
void Advance(size_t samples);

// The sound check's stream runs out once, as a sound card reports an output underflow.
void SoundCheckUnderflow();

// The stream of every open device fails now, as when the sound server goes away: those
// devices consume nothing from here on, and each posts MM_WOM_FAILED with WOM_FAILED_STREAM.
void FailStreams();

// Every sample consumed so far, in order, silence included.
std::vector<int16_t> Consumed();

// The next call of that kind with a valid handle and header fails with `code`, once, whatever
// the header's state (a prepared header too).
void FailNextOpen(MMRESULT code);
void FailNextPrepare(MMRESULT code);
void FailNextWrite(MMRESULT code);

unsigned long Underruns();

struct BeepCall {
    DWORD frequency;
    DWORD milliseconds;
};
std::vector<BeepCall> Beeps();

bool SoundCheckPlaying();
std::string SoundCheckFile();  // the file the playing sound check loops; empty when none plays

}  // namespace ManualAudio
