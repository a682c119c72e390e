/*
 * Checks the fixed parameters of the two range sweeps, the parity rule that chooses between them,
 * and what BeginSweep resets in a StudyRecord and what it leaves alone.
 */
#include "record/RangeSweep.h"

#include <gtest/gtest.h>

namespace {

TEST(RangeSweep, TheTwoSweeps) {
    EXPECT_EQ(kRisingSweep.startHz, 1.0);
    EXPECT_EQ(kRisingSweep.endHz, 500.0);
    EXPECT_EQ(kRisingSweep.seconds, 120.0);
    EXPECT_EQ(kFallingSweep.startHz, 24000.0);
    EXPECT_EQ(kFallingSweep.endHz, 2000.0);
    EXPECT_EQ(kFallingSweep.seconds, 60.0);
}

TEST(RangeSweep, EvenSumRisesOddSumFalls) {
    struct Case {
        int orderBit, done;
        bool rising;
    };
    // Order bit 1 with two tests done sums to 3, so the sweep falls.
    for (const Case c : {Case{0, 0, true}, Case{0, 1, false}, Case{1, 0, false}, Case{1, 1, true}, Case{0, 2, true},
                         Case{1, 2, false}}) {
        EXPECT_EQ(SweepForTest(c.orderBit, c.done).startHz, c.rising ? 1.0 : 24000.0)
            << "order bit " << c.orderBit << ", tests done " << c.done;
    }
}

TEST(RangeSweep, BeginSetsTheParametersAndRestartsTheCount) {
    StudyRecord r;
    // Values left by an earlier sweep make it visible which fields BeginSweep resets and which it
    // keeps.
    r.m_nSweepSample = 19200;
    r.m_dSweepNowHz = 1.5;
    r.m_nState = STATE_RANGE_SWEEP;
    BeginSweep(r, kFallingSweep);
    EXPECT_EQ(r.m_dSweepStartHz, 24000.0);
    EXPECT_EQ(r.m_dSweepEndHz, 2000.0);
    EXPECT_EQ(r.m_dSweepSeconds, 60.0);
    EXPECT_EQ(r.m_nSweepSample, 0);
    EXPECT_EQ(r.m_dSweepNowHz, 1.5) << "the newest sample's frequency is the synthesis's to write";
    EXPECT_EQ(r.m_nState, STATE_RANGE_SWEEP);
}

}  // namespace
