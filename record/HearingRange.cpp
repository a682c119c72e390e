/*
 * Files the frequency at which a sweep stopped as a hearing limit, averages the limits, then drops
 * the carriers outside the averages from the grid. Each step reads what the one before left in the
 * record.
 */
#include "record/HearingRange.h"

bool StoreSweepLimit(StudyRecord& r) {
    if (r.m_dSweepStartHz > 1000.0) {
        if (g_nHighCount >= StudyRecord::kLimitSlots) return false;
        r.m_dHighLimitHz[g_nHighCount] = r.m_dSweepNowHz;
        g_nHighCount += 1;
    } else {
        if (g_nLowCount >= StudyRecord::kLimitSlots) return false;
        r.m_dLowLimitHz[g_nLowCount] = r.m_dSweepNowHz;
        g_nLowCount += 1;
    }
    return true;
}

void ComputeMeanLimits(StudyRecord& r) {
    r.m_dMeanLowHz = 0.0;
    r.m_dMeanHighHz = 0.0;
    // A total of 2 gives one limit of each kind. A total of 0 makes h zero, and infinity times 0
    // leaves both means NaN.
    const int h = r.m_nRangeTestsTotal / 2;
    for (int i = 0; i < h; ++i) {
        r.m_dMeanLowHz = r.m_dLowLimitHz[i] + r.m_dMeanLowHz;
        r.m_dMeanHighHz = r.m_dMeanHighHz + r.m_dHighLimitHz[i];
    }
    const double reciprocal = 1.0 / h;
    r.m_dMeanLowHz = reciprocal * r.m_dMeanLowHz;
    r.m_dMeanHighHz = reciprocal * r.m_dMeanHighHz;
}

void ExcludeCellsOutsideMeans(StudyRecord& r) {
    for (int k = 0; k < kGridSize; ++k) {
        for (int j = 0; j < kGridSize; ++j) {
            // Strict comparisons: a carrier equal to a limit stays; a NaN limit excludes nothing.
            if (r.m_dPipHz[k] < r.m_dMeanLowHz || r.m_dPipHz[k] > r.m_dMeanHighHz) {
                r.m_Cells[CellIndex(k, j)] = {kExcludedValue, CELL_EXCLUDED};
                // Excluded cells count as done, so each dropped carrier adds 8 towards the total
                // of 64.
                r.m_nTrialsDone += 1;
            }
        }
    }
}
