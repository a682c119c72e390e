#pragma once
// The events whose content the record holds, built from it.

#include "store/SessionEvents.h"

struct StudyRecord;

// Right after the exclusion: the mean limits and the frequency rows excluded.
CellsExcluded ExclusionOf(const StudyRecord& record);

// Right after a pick and its detune: the selected cell, its stimulus, the note slider's new
// position and the random source's draws since its seed.
TrialPresented TrialPresentedOf(const StudyRecord& record, int startNote, int startCent, uint64_t draws);
