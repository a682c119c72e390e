/*
 * Checks how sweep limits are sorted into a low and a high list, averaged, and used to exclude
 * grid rows. Each test starts from a reset record and reset globals, because the list counts live
 * outside the record. The exclusion tests write the limits directly, compute the means, then
 * exclude cells, in that order, since exclusion reads the means.
 */
#include "record/HearingRange.h"
#include "record/RandomSource.h"
#include "testing/ProcessWideReset.h"
#include "testing/ScriptedRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace {

class HearingRangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessWideVariables();
        ScriptedRandom random({0});
        ResetStudyRecord(record, random, 0);
    }
    // Resets again so that counts raised here don't leak into later tests in the same process.
    void TearDown() override { ResetProcessWideVariables(); }

    // Fills slot 0 directly and leaves g_nLowCount and g_nHighCount alone, so these tests don't
    // depend on StoreSweepLimit.
    void SetLimits(double low, double high) {
        record.m_dLowLimitHz[0] = low;
        record.m_dHighLimitHz[0] = high;
        ComputeMeanLimits(record);
    }

    // Counts fully excluded rows. A partly excluded row fails the test and isn't counted, as
    // exclusion must act on all widths of a frequency alike.
    int ExcludedRows() const {
        int rows = 0;
        for (int k = 0; k < kGridSize; ++k) {
            int excluded = 0;
            for (int j = 0; j < kGridSize; ++j) excluded += record.m_Cells[CellIndex(k, j)].nStatus == CELL_EXCLUDED;
            EXPECT_TRUE(excluded == 0 || excluded == kGridSize) << "row " << k << " partly excluded";
            rows += excluded == kGridSize;
        }
        return rows;
    }

    StudyRecord record;
};

TEST_F(HearingRangeTest, StoresEachLimitInItsListByTheSweepStart) {
    record.m_dSweepStartHz = 1.0;
    record.m_dSweepNowHz = 42.58333333333333;
    StoreSweepLimit(record);
    record.m_dSweepStartHz = 24000.0;
    record.m_dSweepNowHz = 13000.0;
    StoreSweepLimit(record);
    EXPECT_EQ(record.m_dLowLimitHz[0], 42.58333333333333);
    EXPECT_EQ(record.m_dHighLimitHz[0], 13000.0);
    EXPECT_EQ(g_nLowCount, 1);
    EXPECT_EQ(g_nHighCount, 1);
}

TEST_F(HearingRangeTest, FullListStoresNothingMore) {
    record.m_dSweepStartHz = 1.0;
    record.m_dSweepNowHz = 30.0;
    StoreSweepLimit(record);
    // The low list holds one entry, so 99.0 must neither replace 30.0 nor raise the count.
    record.m_dSweepNowHz = 99.0;
    StoreSweepLimit(record);
    EXPECT_EQ(record.m_dLowLimitHz[0], 30.0);
    EXPECT_EQ(g_nLowCount, 1);
    // A start of exactly 1000 Hz counts as a rising sweep (the test is strictly greater).
    record.m_dSweepStartHz = 1000.0;
    // The low list is already full, so the unchanged high count is what shows which way 1000 Hz
    // went.
    StoreSweepLimit(record);
    EXPECT_EQ(g_nHighCount, 0);
}

TEST_F(HearingRangeTest, MeansEqualTheOneStoredLimitOfEachKind) {
    SetLimits(35.274, 440.4);
    EXPECT_EQ(record.m_dMeanLowHz, 35.274);
    EXPECT_EQ(record.m_dMeanHighHz, 440.4);
}

struct ExclusionCase {
    double low, high;
    int excludedRows;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExclusionCase.
void PrintTo(const ExclusionCase& c, std::ostream* out) {
    *out << "limits " << c.low << " and " << c.high << " exclude " << c.excludedRows << " rows";
}

class ExclusionTest : public HearingRangeTest, public ::testing::WithParamInterface<ExclusionCase> {};

TEST_P(ExclusionTest, ExcludesWholeRowsStrictlyOutsideTheMeans) {
    const ExclusionCase c = GetParam();
    SetLimits(c.low, c.high);
    ExcludeCellsOutsideMeans(record);
    EXPECT_EQ(ExcludedRows(), c.excludedRows);
    // An excluded cell counts as a done trial: one row adds 8, and eight rows add 64.
    EXPECT_EQ(record.m_nTrialsDone, 8 * c.excludedRows);
    for (int k = 0; k < kGridSize; ++k) {
        const ResultCell& cell = record.m_Cells[CellIndex(k, 3)];
        if (cell.nStatus == CELL_EXCLUDED) {
            EXPECT_EQ(cell.dValue, -100000.0);
        } else {
            EXPECT_EQ(cell.dValue, 0.0);
        }
    }
}

// With 20000 and 23000 every carrier lies below the low mean, so all 8 rows go. NAN excludes
// nothing because comparisons with it are false.
INSTANTIATE_TEST_SUITE_P(Limits, ExclusionTest,
                         ::testing::Values(ExclusionCase{42.58333333333333, 13000.0, 1},  // only 16000 Hz
                                           ExclusionCase{300.0, 24000.0, 2},              // 125 and 250 Hz
                                           ExclusionCase{125.0, 16000.0, 0},              // limits equal carriers
                                           ExclusionCase{1.0, 24000.0, 0}, ExclusionCase{20000.0, 23000.0, 8},
                                           ExclusionCase{NAN, NAN, 0}));

}  // namespace
