/*
 * Passes tones to the installed sound backend, turning its answer into a BOOL.
 */
#include "platform/wave/Beep.h"

#include "platform/wave/SoundBackend.h"

BOOL Beep(DWORD frequency, DWORD milliseconds) {
    return TheSoundBackend().PlayTone(frequency, milliseconds) ? TRUE : FALSE;
}

void StopBeeps() { TheSoundBackend().StopTone(); }
