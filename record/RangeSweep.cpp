#include "record/RangeSweep.h"

SweepSetting SweepForTest(int orderBit, int rangeTestsDone) {
    // Truncating remainder: a negative odd sum gives -1, which is not 0, so falling.
    return (orderBit + rangeTestsDone) % 2 == 0 ? kRisingSweep : kFallingSweep;
}

void BeginSweep(StudyRecord& r, const SweepSetting& sweep) {
    r.m_dSweepStartHz = sweep.startHz;
    r.m_dSweepEndHz = sweep.endHz;
    r.m_dSweepSeconds = sweep.seconds;
    r.m_nSweepSample = 0;
}
