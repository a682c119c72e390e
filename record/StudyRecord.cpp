/*
 * Defines the process-wide variables and gives a record its start values. ResetStudyRecord clears
 * the record, draws the sweep order, fills in the carriers and has ComputeGridWidthsAndLengths
 * derive widths and sample counts from them. StudyGrid runs the same reset with a generator of its
 * own, so the study's random sequence is not disturbed.
 */
#include "record/StudyRecord.h"

#include "record/RandomSource.h"

#include <cmath>

int g_nLowCount = 0;
int g_nHighCount = 0;
int g_bExclusionDone = 0;
bool g_bBlinkSoundCheck = false;
bool g_bBlinkRange = false;
double g_dTonePrevHz = 440.0;
double g_dTonePhase = 0.0;

static void ClearRangeTest(StudyRecord& r) {
    r.m_nRangeTestsDone = 0;
    r.m_nRangeTestsTotal = 0;
    r.m_nSweepSample = 0;
    r.m_dSweepStartHz = 0.0;
    r.m_dSweepEndHz = 0.0;
    r.m_dSweepSeconds = 0.0;
    r.m_dSweepNowHz = 0.0;
    r.m_dLowLimitHz[0] = 0.0;
    r.m_dMeanLowHz = 0.0;
    r.m_dHighLimitHz[0] = 0.0;
    r.m_dMeanHighHz = 0.0;
    r.m_nOrderBit = 0;
}

static void ClearGridAndTrials(StudyRecord& r) {
    for (int i = 0; i < kGridSize; ++i) {
        r.m_dPipHz[i] = 0.0;
        r.m_dPipSigma[i] = 0.0;
        r.m_nPipSamples[i] = 0;
    }
    for (ResultCell& cell : r.m_Cells) cell = {0.0, CELL_UNTESTED};
    r.m_nTrialsDone = 0;
    r.m_nTrialsTotal = 0;
    r.m_nSelFreq = 0;
    r.m_nSelDur = 0;
    r.m_dMatchHz = 0.0;
    r.m_bPipPlayed = false;
    r.m_bToneTried = false;
}

// The carriers must be set first, since a zero one would give an infinite width. Sigma is pi / (2
// f) seconds, and the length is 2 * sqrt(x) seconds at kSampleRate plus one sample, cut to an
// integer: 1000 Hz gives 0.0015708 s and 1421 samples.
void ComputeGridWidthsAndLengths(StudyRecord& r) {
    const double pi = 4.0 * std::atan(1.0);
    const double L = std::log(1.5259254737998596e-05);
    for (int j = 0; j < kGridSize; ++j) {
        const double sigma = ((1.0 / r.m_dPipHz[j]) * pi) * 0.5;
        r.m_dPipSigma[j] = sigma;
        const double x = ((L * sigma) * sigma) * (-2.0);
        int n = static_cast<int>(std::sqrt(x) * 192000.0 + 1.0);
        if (n > kBufferCapacitySamples) n = kBufferCapacitySamples;
        r.m_nPipSamples[j] = n;
    }
}

void ResetStudyRecord(StudyRecord& r, RandomSource& random, int seed) {
    r.m_bSaved = true;
    r.m_nState = STATE_IDLE;

    ClearRangeTest(r);
    r.m_nRangeTestsTotal = 2;

    random.Seed(seed);
    r.m_nOrderBit = random.Draw() % 2;

    ClearGridAndTrials(r);
    // Ascending carriers give descending widths, so index 0 is the widest, as the choice of the
    // next cell expects.
    static constexpr double kCarriers[kGridSize] = {125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    for (int i = 0; i < kGridSize; ++i) r.m_dPipHz[i] = kCarriers[i];
    r.m_nTrialsDone = 0;
    r.m_nTrialsTotal = kCellCount;

    ComputeGridWidthsAndLengths(r);

    // ClearGridAndTrials leaves the selection at 0, which is a real cell, so it is overridden
    // here.
    r.m_nSelFreq = kNoSelection;
    r.m_nSelDur = kNoSelection;
    r.m_dMatchHz = 440.0;
}

StudyRecord StudyGrid() {
    StudyRecord grid;
    LcgRandom random;
    ResetStudyRecord(grid, random, 0);
    return grid;
}
