#pragma once
// Choosing the next cell: a random frequency per width, scanned from the narrowest width to the
// widest so that the widest untested width wins.

#include "record/StudyRecord.h"

class RandomSource;

// Sets the selection to an untested cell, if any remains. The draws are those of the scan and,
// only when the scan found nothing, one more for the fallback.
void SelectNextCell(StudyRecord& record, RandomSource& random);

// Semitones the note slider moves down by for a draw r: -12..12.
int DetuneSemitones(int r);

// A frequency row holds excluded cells (whole rows are excluded at once).
bool FrequencyExcluded(const StudyRecord& record, int freqIndex);
