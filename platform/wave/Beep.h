#pragma once
// A short tone through the sound output (not the terminal bell).

#include "platform/window/WinTypes.h"

// A sine of `frequency` Hz for `milliseconds`, with a few milliseconds of fade at each end.
// Returns as soon as the tone is on its way, so a beep never holds up the wave device's refills;
// a beep that comes while another sounds replaces it. FALSE when there is no sound output to play
// it on.
BOOL Beep(DWORD frequency, DWORD milliseconds);

// Program end: closes the tone stream.
void StopBeeps();
