/*
 * Copies values out of the study record into events, so each event shows the record as it stands
 * at the call.
 */
#include "store/StudyEvents.h"

#include "record/StudyRecord.h"

CellsExcluded ExclusionOf(const StudyRecord& r) {
    CellsExcluded e;
    e.meanLowHz = r.m_dMeanLowHz;
    e.meanHighHz = r.m_dMeanHighHz;
    for (int k = 0; k < kGridSize; ++k) {
        // Bit k stands for frequency row k, judged by its first duration cell alone: rows 0 and 3
        // give 1 + 8 = 9.
        if (r.m_Cells[CellIndex(k, 0)].nStatus == CELL_EXCLUDED) e.excludedRows |= 1u << k;
    }
    return e;
}

TrialPresented TrialPresentedOf(const StudyRecord& r, int startNote, int startCent, uint64_t draws) {
    TrialPresented e;
    e.cell = CellIndex(r.m_nSelFreq, r.m_nSelDur);
    e.carrierHz = r.m_dPipHz[r.m_nSelFreq];
    e.sigmaSeconds = r.m_dPipSigma[r.m_nSelDur];
    e.pipSamples = r.m_nPipSamples[r.m_nSelDur];
    e.startNote = startNote;
    e.startCent = startCent;
    e.draws = draws;
    return e;
}
