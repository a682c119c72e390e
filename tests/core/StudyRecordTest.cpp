/*
 * Checks how ResetStudyRecord turns a study record, blank or used, into the start of a new study,
 * and what it leaves alone. The tests hand it a random source and a seed, then read the record's
 * fields directly; a scripted source also reports how it was seeded and how many values were
 * taken. Variables that belong to the process and not to the record are shared by all the tests
 * here, so the fixture resets them around each of its tests. Smaller tests pin the pip grid's
 * numbers, the cell numbering and the range of the clock's seconds.
 */
#include "record/LocalTime.h"
#include "record/RandomSource.h"
#include "record/StudyRecord.h"
#include "testing/ProcessWideReset.h"
#include "testing/ScriptedRandom.h"

#include <gtest/gtest.h>

namespace {

// A record that a previous study has left in every corner, so a reset has something to clear.
StudyRecord UsedRecord() {
    StudyRecord r;
    r.m_nState = STATE_FINISHED;
    r.m_nPrevState = STATE_PITCH_MATCH;
    r.m_nRangeTestsDone = 2;
    r.m_nRangeTestsTotal = 7;
    r.m_nSweepSample = 123456;
    r.m_dSweepStartHz = 24000.0;
    r.m_dSweepEndHz = 2000.0;
    r.m_dSweepSeconds = 60.0;
    r.m_dSweepNowHz = 13000.0;
    r.m_dLowLimitHz[0] = 42.0;
    r.m_dMeanLowHz = 42.0;
    r.m_dHighLimitHz[0] = 13000.0;
    r.m_dMeanHighHz = 13000.0;
    r.m_nOrderBit = 1;
    for (int i = 0; i < kGridSize; ++i) {
        r.m_dPipHz[i] = 1.0;
        r.m_dPipSigma[i] = 1.0;
        r.m_nPipSamples[i] = 1;
    }
    for (ResultCell& cell : r.m_Cells) cell = {kExcludedValue, CELL_EXCLUDED};
    r.m_nTrialsDone = 64;
    r.m_nTrialsTotal = 64;
    r.m_nSelFreq = 3;
    r.m_nSelDur = 4;
    r.m_dMatchHz = 1234.5;
    r.m_bPipPlayed = true;
    r.m_bToneTried = true;
    r.m_strText = "старый текст";
    // False, because the reset is expected to turn it to true: a record fresh from a reset has
    // nothing unsaved.
    r.m_bSaved = false;
    return r;
}

// Google Test builds a new fixture object for each test, but the process-wide variables outlive
// it. Resetting them on both sides keeps a test that writes them from reaching the next one in the
// same process.
class StudyRecordTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProcessWideVariables(); }
    void TearDown() override { ResetProcessWideVariables(); }
};

TEST_F(StudyRecordTest, ResetGivesEveryMemberItsStartValue) {
    StudyRecord r = UsedRecord();
    ScriptedRandom random({0});
    ResetStudyRecord(r, random, 17);

    EXPECT_EQ(r.m_nState, STATE_IDLE);
    // The one state field the reset must not touch: it still holds what UsedRecord put there.
    EXPECT_EQ(r.m_nPrevState, STATE_PITCH_MATCH) << "the initial update sets it later";
    EXPECT_EQ(r.m_nRangeTestsDone, 0);
    EXPECT_EQ(r.m_nRangeTestsTotal, 2);
    EXPECT_EQ(r.m_nSweepSample, 0);
    EXPECT_EQ(r.m_dSweepStartHz, 0.0);
    EXPECT_EQ(r.m_dSweepEndHz, 0.0);
    EXPECT_EQ(r.m_dSweepSeconds, 0.0);
    EXPECT_EQ(r.m_dSweepNowHz, 0.0);
    EXPECT_EQ(r.m_dLowLimitHz[0], 0.0);
    EXPECT_EQ(r.m_dMeanLowHz, 0.0);
    EXPECT_EQ(r.m_dHighLimitHz[0], 0.0);
    EXPECT_EQ(r.m_dMeanHighHz, 0.0);
    EXPECT_EQ(r.m_nOrderBit, 0);
    for (int i = 0; i < kCellCount; ++i) {
        EXPECT_EQ(r.m_Cells[i].dValue, 0.0) << "cell " << i;
        EXPECT_EQ(r.m_Cells[i].nStatus, CELL_UNTESTED) << "cell " << i;
    }
    EXPECT_EQ(r.m_nTrialsDone, 0);
    EXPECT_EQ(r.m_nTrialsTotal, 64);
    // A negative number can't be mistaken for a grid index, which runs from 0 to 7; 0 would
    // already mean the first frequency or duration.
    EXPECT_EQ(r.m_nSelFreq, -100000);
    EXPECT_EQ(r.m_nSelDur, -100000);
    EXPECT_EQ(r.m_dMatchHz, 440.0);
    EXPECT_FALSE(r.m_bPipPlayed);
    EXPECT_FALSE(r.m_bToneTried);
    EXPECT_TRUE(r.m_bSaved);
    EXPECT_EQ(r.m_strText, "старый текст") << "the scratch text is not the reset's";

    EXPECT_EQ(random.SeedCount(), 1);
    EXPECT_EQ(random.LastSeed(), 17);
    EXPECT_EQ(random.Taken(), 1u) << "the order bit is the only draw";
}

TEST_F(StudyRecordTest, GridMatchesTheTableExactly) {
    StudyRecord r;
    ScriptedRandom random({0});
    ResetStudyRecord(r, random, 0);
    const double hz[kGridSize] = {125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    // Each width is half of pi divided by the frequency, so it halves as the frequency doubles:
    // 1.5708 / 125 = 0.012566. The comparison is exact, so even a change in rounding fails it.
    const double sigma[kGridSize] = {0.012566370614359173,   0.006283185307179587,  0.0031415926535897933,
                                     0.0015707963267948967,  0.0007853981633974483, 0.00039269908169872416,
                                     0.00019634954084936208, 0.00009817477042468104};
    // About 1.42 million divided by the frequency, with a fraction counted as a whole sample: 2000
    // Hz gives about 710.2 and so 711.
    const int samples[kGridSize] = {11364, 5682, 2841, 1421, 711, 356, 178, 89};
    for (int j = 0; j < kGridSize; ++j) {
        EXPECT_EQ(r.m_dPipHz[j], hz[j]) << "index " << j;
        EXPECT_EQ(r.m_dPipSigma[j], sigma[j]) << "index " << j;
        EXPECT_EQ(r.m_nPipSamples[j], samples[j]) << "index " << j;
    }
}

TEST_F(StudyRecordTest, PipLengthIsCappedAtOneBuffer) {
    StudyRecord r;
    // 1 Hz would need about 1.42 million samples; 2 Hz about 710 thousand, under the cap.
    r.m_dPipHz[0] = 1.0;
    r.m_dPipHz[1] = 2.0;
    // The length goes as one over the frequency, so the remaining entries get a plain non-zero
    // one.
    for (int j = 2; j < kGridSize; ++j) r.m_dPipHz[j] = 125.0;
    // Called directly, since a reset would fill in the table's own frequencies.
    ComputeGridWidthsAndLengths(r);
    EXPECT_EQ(r.m_nPipSamples[0], 768000);
    EXPECT_GT(r.m_nPipSamples[1], 700000);
    EXPECT_LT(r.m_nPipSamples[1], 768000);
    EXPECT_EQ(r.m_nPipSamples[2], 11364);
}

TEST_F(StudyRecordTest, OrderBitIsTheFirstDrawModuloTwo) {
    struct Case {
        int draw;
        int orderBit;
    };
    // The last two draws differ by one, so a bit taken from the size of the draw and not from its
    // parity would fail.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 0}, Case{32766, 0}, Case{32767, 1}}) {
        StudyRecord r;
        ScriptedRandom random({c.draw});
        ResetStudyRecord(r, random, 5);
        EXPECT_EQ(r.m_nOrderBit, c.orderBit) << "draw " << c.draw;
    }
}

TEST_F(StudyRecordTest, OrderBitFromTheClassicGenerator) {
    // Seed 1 draws 41 first (odd); seed 0 draws 38 first (even).
    struct Case {
        int seed;
        int orderBit;
    };
    for (const Case c : {Case{1, 1}, Case{0, 0}}) {
        StudyRecord r;
        LcgRandom random;
        // The bit follows from the seed only if the reset seeds the generator before it draws.
        ResetStudyRecord(r, random, c.seed);
        EXPECT_EQ(r.m_nOrderBit, c.orderBit) << "seed " << c.seed;
    }
}

TEST_F(StudyRecordTest, CellIndexIsFrequencyTimesEightPlusDuration) {
    // 2 * 8 + 5 = 21. Durations stay below 8, so no two pairs share a cell, and (7, 7) gives 63,
    // the last of the 64.
    EXPECT_EQ(CellIndex(2, 5), 21);
    EXPECT_EQ(CellIndex(7, 0), 56);
    EXPECT_EQ(CellIndex(0, 7), 7);
    EXPECT_EQ(CellIndex(7, 7), 63);
}

TEST_F(StudyRecordTest, SecondResetLeavesProcessWideVariablesAlone) {
    StudyRecord r;
    // One value for each reset: the second takes the 1, so the order bit must change from 0 to 1,
    // which shows that it is drawn afresh.
    ScriptedRandom random({0, 1});
    ResetStudyRecord(r, random, 3);
    r.m_Cells[CellIndex(2, 5)] = {880.0, CELL_MATCHED};
    r.m_nTrialsDone = 9;
    // Values unlike the start values, so a reset that wrongly cleared one of these would show.
    g_dTonePrevHz = 880.0;
    g_dTonePhase = 12.5;
    g_nLowCount = 1;
    g_nHighCount = 1;
    g_bExclusionDone = 1;
    g_bBlinkSoundCheck = true;
    g_bBlinkRange = true;

    ResetStudyRecord(r, random, 4);

    EXPECT_EQ(r.m_Cells[CellIndex(2, 5)].nStatus, CELL_UNTESTED);
    EXPECT_EQ(r.m_Cells[CellIndex(2, 5)].dValue, 0.0);
    EXPECT_EQ(r.m_nTrialsDone, 0);
    EXPECT_EQ(r.m_nOrderBit, 1);
    EXPECT_EQ(g_dTonePrevHz, 880.0);
    EXPECT_EQ(g_dTonePhase, 12.5);
    EXPECT_EQ(g_nLowCount, 1);
    EXPECT_EQ(g_nHighCount, 1);
    EXPECT_EQ(g_bExclusionDone, 1);
    EXPECT_TRUE(g_bBlinkSoundCheck);
    EXPECT_TRUE(g_bBlinkRange);
}

// Every test runs in a process of its own under CTest, so this sees the values at program start.
TEST(ProcessWideVariables, HoldTheirStartValues) {
    // A plain TEST and not the fixture, whose SetUp would assign these variables first and hide
    // what they were initialised to.
    EXPECT_EQ(g_nLowCount, 0);
    EXPECT_EQ(g_nHighCount, 0);
    EXPECT_EQ(g_bExclusionDone, 0);
    EXPECT_FALSE(g_bBlinkSoundCheck);
    EXPECT_FALSE(g_bBlinkRange);
    EXPECT_EQ(g_dTonePrevHz, 440.0);
    EXPECT_EQ(g_dTonePhase, 0.0);
}

TEST_F(StudyRecordTest, LocalTimeSecondsIsASecondsField) {
    // The result depends on when the test runs, so just its range can be checked.
    const int s = LocalTimeSeconds();
    // 60 is a leap second.
    EXPECT_GE(s, 0);
    EXPECT_LE(s, 60);
}

}  // namespace
