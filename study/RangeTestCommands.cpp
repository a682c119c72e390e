// Starting and stopping the hearing-range sweeps, and the one exclusion that follows them.
#include "study/SonivexView.h"

#include "record/HearingRange.h"
#include "record/RangeSweep.h"
#include "record/TrialScheduling.h"
#include "store/StudyEvents.h"

void CSonivexView::ToggleRangeSweep() {
    if (m_nState == STATE_IDLE) {
        // Both sweeps are counted: a start in the moment before the refresh disables the button
        // would store a limit with no place in its list.
        if (m_nRangeTestsDone >= m_nRangeTestsTotal) return;
        m_nState = STATE_RANGE_SWEEP;
        m_nPrevState = STATE_IDLE;
        waveOutReset(m_hWaveOut);
        BeginSweep(*this, SweepForTest(m_nOrderBit, m_nRangeTestsDone));
        SetTimer(kSweepTimeoutTimer, static_cast<UINT>(m_dSweepSeconds * 1000.0), nullptr);
        RecordEvent(SweepStarted{0, m_nRangeTestsDone,
                                 m_dSweepStartHz > 1000.0 ? SweepDirection::Falling : SweepDirection::Rising});
    } else if (m_nState == STATE_RANGE_SWEEP) {
        m_nRangeTestsDone += 1;
        m_nPrevState = STATE_RANGE_SWEEP;
        m_nState = STATE_IDLE;
        waveOutReset(m_hWaveOut);
        const bool stored = StoreSweepLimit(*this);
        RecordEvent(SweepStopped{0, 0, SweepDirection::Rising, SweepEnd::ByKey, m_nSweepSample, stored, m_dSweepNowHz});
    }
}

void CSonivexView::ExcludeOutOfRange() {
    if (g_bExclusionDone) return;
    g_bExclusionDone = 1;
    ExcludeCellsOutsideMeans(*this);
    RecordEvent(ExclusionOf(*this));
    PickNextTrial();
}
