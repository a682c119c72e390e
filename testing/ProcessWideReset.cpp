/*
 * Sets the counters, flags and tone glide state directly, with 440 Hz as the glide's start.
 */
#include "testing/ProcessWideReset.h"

#include "record/StudyRecord.h"

void ResetProcessWideVariables() {
    g_nLowCount = 0;
    g_nHighCount = 0;
    g_bExclusionDone = 0;
    g_bBlinkSoundCheck = false;
    g_bBlinkRange = false;
    g_dTonePrevHz = 440.0;
    g_dTonePhase = 0.0;
}
