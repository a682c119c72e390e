#pragma once
// The hearing-range results on the record: storing a stopped sweep's limit, the mean limits,
// and the exclusion of carrier frequencies outside them.

#include "record/StudyRecord.h"

// Stores m_dSweepNowHz as an upper limit after a falling sweep (start above 1000 Hz), else as a
// lower one, at the process-wide count for its kind. A full list stores nothing: false.
bool StoreSweepLimit(StudyRecord& record);

// Means of the first m_nRangeTestsTotal / 2 limits of each kind.
void ComputeMeanLimits(StudyRecord& record);

// Marks every cell whose carrier lies strictly outside the mean limits excluded and counts it done.
void ExcludeCellsOutsideMeans(StudyRecord& record);
