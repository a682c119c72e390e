#pragma once
// The system sound player: a recording looped on an output stream of its own, beside the wave
// device, on the same backend.

#include "platform/window/WinTypes.h"

#include <string>

constexpr unsigned SND_ASYNC = 0x1;
constexpr unsigned SND_LOOP = 0x8;

// Stops what plays, then starts `name` (a null name only stops). Returns at once whatever the
// flags: SND_LOOP repeats the recording without a gap until the next call, without it the
// recording plays once. A missing or unreadable file plays nothing; the result is FALSE then,
// and stderr names a file that is not found and the folders it was looked for in.
BOOL sndPlaySoundA(const char* name, unsigned flags);

// Where a plain name is looked for: the working directory, beside the executable, the data
// folder relative to the executable (../share/sonivex), then the data folder the build was
// meant to install into. A name with a folder in it is taken as it is. Empty when not found.
std::string FindSoundFile(const char* name);

// Program end: stops the recording and closes its stream.
void StopSoundPlayer();

// Times the played sound's stream ran out since the program started, as the sound card reported
// them (output underflows); a looped recording has a break at each.
unsigned long SoundPlayerUnderflowCount();
