/*
 * Checks how the next grid cell is picked from scripted draws, and how a raw draw becomes a
 * semitone shift. The picker scans widths from 7 down to 0, drawing frequencies until one hits an
 * untested cell or the attempts run out, and a later hit replaces an earlier one. If the whole
 * scan misses, one extra draw chooses among the cells still untested.
 */
#include "record/HearingRange.h"
#include "record/RandomSource.h"
#include "record/TrialScheduling.h"
#include "testing/ScriptedRandom.h"

#include <gtest/gtest.h>

namespace {

class TrialSchedulingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptedRandom seed({0});
        ResetStudyRecord(record, seed, 0);
    }

    // Call once per row: the trial count grows by 8 each time, even if the row was already
    // excluded.
    void ExcludeRow(int k) {
        for (int j = 0; j < kGridSize; ++j) record.m_Cells[CellIndex(k, j)] = {kExcludedValue, CELL_EXCLUDED};
        record.m_nTrialsDone += kGridSize;
    }

    // Excluded cells keep their status unless listed in keep, which forces a cell back to
    // untested. The trial count stays unchanged.
    void AnswerAllBut(std::initializer_list<std::pair<int, int>> keep) {
        for (int i = 0; i < kCellCount; ++i) {
            if (record.m_Cells[i].nStatus == CELL_UNTESTED) record.m_Cells[i] = {0.0, CELL_REFUSED};
        }
        for (auto [k, j] : keep) record.m_Cells[CellIndex(k, j)] = {0.0, CELL_UNTESTED};
    }

    StudyRecord record;
};

TEST_F(TrialSchedulingTest, FirstPickOfAFreshGridTakesEightDrawsAndTheWidestWidth) {
    ScriptedRandom random({1, 2, 3, 4, 5, 6, 7, 8 * 3 + 5});
    SelectNextCell(record, random);
    EXPECT_EQ(random.Taken(), 8u);
    EXPECT_EQ(record.m_nSelDur, 0);
    EXPECT_EQ(record.m_nSelFreq, 5);  // the draw made for width 0, modulo 8
}

TEST_F(TrialSchedulingTest, WorkedScanWithFiveExcludedRows) {
    for (int k : {0, 1, 5, 6, 7}) ExcludeRow(k);
    // Draws already modulo 8, in scan order from width 7 down to width 0.
    ScriptedRandom random({6, 2, 0, 7, 1, 4, 3, 5, 5, 5, 2, 1, 0, 6, 7, 7, 7});
    SelectNextCell(record, random);
    EXPECT_EQ(random.Taken(), 17u);
    EXPECT_EQ(record.m_nSelFreq, 2);
    EXPECT_EQ(record.m_nSelDur, 2);
}

TEST_F(TrialSchedulingTest, LateScanPrefersTheWiderOfTwoHits) {
    AnswerAllBut({{3, 0}, {6, 5}});
    std::vector<int> draws;
    for (int i = 7; i >= 0; --i) {
        if (i == 5) {
            draws.push_back(6);
        } else if (i == 0) {
            // Width 5 has already hit with frequency 6, but this later hit at width 0 overrides
            // it.
            draws.push_back(3);
        } else {
            draws.insert(draws.end(), 8, 0);  // frequency 0 is answered everywhere: misses
        }
    }
    ScriptedRandom random(draws);
    SelectNextCell(record, random);
    EXPECT_EQ(random.Remaining(), 0u);
    EXPECT_EQ(record.m_nSelFreq, 3);
    EXPECT_EQ(record.m_nSelDur, 0);
}

TEST_F(TrialSchedulingTest, ScanThatMissesEverythingFallsBackToAnUntestedCell) {
    // Width 6 also has an untested cell, yet the fallback settles on width 4, the lower index.
    AnswerAllBut({{2, 4}, {6, 4}, {1, 6}});
    record.m_nSelFreq = 0;  // the cell just answered
    record.m_nSelDur = 0;
    std::vector<int> draws(64, 0);  // every attempt draws frequency 0: all miss
    draws.push_back(1);             // fallback: width 4 has frequencies 2 and 6; 1 % 2 picks 6
    ScriptedRandom random(draws);
    SelectNextCell(record, random);
    EXPECT_EQ(random.Remaining(), 0u);
    EXPECT_EQ(record.m_nSelFreq, 6);
    EXPECT_EQ(record.m_nSelDur, 4);
}

TEST_F(TrialSchedulingTest, NothingUntestedLeavesTheSelectionAndTakesNoFallbackDraw) {
    AnswerAllBut({});
    record.m_nSelFreq = 4;
    record.m_nSelDur = 7;
    ScriptedRandom random(std::vector<int>(64, 0));
    SelectNextCell(record, random);
    EXPECT_EQ(random.Remaining(), 0u);
    EXPECT_EQ(record.m_nSelFreq, 4);
    EXPECT_EQ(record.m_nSelDur, 7);
}

TEST(DetuneTest, DrawsMapOntoMinusTwelveToTwelveSemitones) {
    struct Case {
        int r, d;
    };
    // The edges fit r * 24 / 32767 - 12 cut toward zero: 15018 gives about -1.0002, so -1, while
    // 15019 gives about -0.9996, so 0.
    for (Case c : {Case{0, -12}, Case{1, -11}, Case{16383, 0}, Case{15019, 0}, Case{17748, 0}, Case{15018, -1},
                   Case{17749, 1}, Case{32766, 11}, Case{32767, 12}}) {
        EXPECT_EQ(DetuneSemitones(c.r), c.d) << "r = " << c.r;
    }
    int shifts[25] = {};
    for (int r = 0; r <= 32767; ++r) ++shifts[DetuneSemitones(r) + 12];
    // Zero collects both sides, from 15019 to 17748, which is 2730 draws and about twice any other
    // shift. The two extremes get one draw each, 0 and 32767.
    EXPECT_EQ(shifts[12], 2730);
    EXPECT_EQ(shifts[0], 1);
    EXPECT_EQ(shifts[24], 1);
    for (int d = 1; d < 24; ++d) {
        if (d != 12) { EXPECT_TRUE(shifts[d] == 1365 || shifts[d] == 1366) << d; }
    }
}

}  // namespace
