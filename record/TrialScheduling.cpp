#include "record/TrialScheduling.h"

#include "record/RandomSource.h"

bool FrequencyExcluded(const StudyRecord& r, int freqIndex) {
    return r.m_Cells[CellIndex(freqIndex, 0)].nStatus == CELL_EXCLUDED;
}

static bool Untested(const StudyRecord& r, int freqIndex, int durIndex) {
    return r.m_Cells[CellIndex(freqIndex, durIndex)].nStatus == CELL_UNTESTED;
}

// One attempt per frequency that is not excluded; every success overwrites the selection.
static bool ScanWidthsForUntestedCell(StudyRecord& r, RandomSource& random) {
    bool found = false;
    for (int i = kGridSize - 1; i >= 0; --i) {
        for (int j = 0; j < kGridSize; ++j) {
            if (FrequencyExcluded(r, j)) continue;
            const int a = random.Draw() % kGridSize;
            if (Untested(r, a, i)) {
                r.m_nSelFreq = a;
                r.m_nSelDur = i;
                found = true;
                break;
            }
        }
    }
    return found;
}

// When every attempt missed: the widest width with an untested cell, and a drawn one of its
// untested frequencies, so that no pick ever names a cell already answered.
static void SelectFallbackCell(StudyRecord& r, RandomSource& random) {
    for (int i = 0; i < kGridSize; ++i) {
        int untested[kGridSize];
        int count = 0;
        for (int a = 0; a < kGridSize; ++a) {
            if (Untested(r, a, i)) untested[count++] = a;
        }
        if (count == 0) continue;
        r.m_nSelFreq = untested[random.Draw() % count];
        r.m_nSelDur = i;
        return;
    }
}

static bool AnyUntestedCell(const StudyRecord& r) {
    for (const ResultCell& cell : r.m_Cells) {
        if (cell.nStatus == CELL_UNTESTED) return true;
    }
    return false;
}

void SelectNextCell(StudyRecord& r, RandomSource& random) {
    if (!ScanWidthsForUntestedCell(r, random) && AnyUntestedCell(r)) SelectFallbackCell(r, random);
}

int DetuneSemitones(int r) { return static_cast<int>((r * 6.103701895199438e-05 - 1.0) * 12.0); }
