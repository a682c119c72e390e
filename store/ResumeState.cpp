/*
 * Rebuilds an interrupted study in two passes. ReduceSession folds the logged events, in the order
 * the log holds them, into a plain ResumeState and touches neither the record nor the globals.
 * ApplyResumeState then writes that state to the record, the process-wide counts and the random
 * source. Later events overwrite what earlier ones set, so the log has to be in the order of its
 * seq numbers.
 */
#include "store/ResumeState.h"

#include "record/RandomSource.h"
#include "record/RangeSweep.h"

#include <algorithm>

namespace {

// std::visit needs an overload for every alternative of SessionEvent, so events that change
// nothing here have empty ones, and a new event type will not compile until it has its own.
struct Reducer {
    ResumeState& s;

    void operator()(const SessionFact&) {}
    void operator()(const SessionResumed&) {}
    void operator()(const ProtocolSaved& e) {
        if (e.ok) s.saved = true;
    }
    void operator()(const SweepStarted& e) {
        s.sweepRunning = true;
        s.lastSweepDirection = e.direction;
        s.lastSweepSamples = 0;
    }
    void operator()(const SweepStopped& e) {
        s.sweepRunning = false;
        s.lastSweepSamples = e.samplesPlayed;
        // A timed-out sweep leaves its sample count but is not counted as a range test and stores
        // no limit.
        if (e.end != SweepEnd::ByKey) return;
        s.rangeTestsDone += 1;
        if (!e.limitStored) return;
        if (e.direction == SweepDirection::Falling) {
            if (s.highCount < StudyRecord::kLimitSlots) s.highLimitHz[s.highCount++] = e.limitHz;
        } else if (s.lowCount < StudyRecord::kLimitSlots) {
            s.lowLimitHz[s.lowCount++] = e.limitHz;
        }
    }
    void operator()(const CellsExcluded& e) {
        s.exclusionDone = true;
        s.meanLowHz = e.meanLowHz;
        s.meanHighHz = e.meanHighHz;
        for (int k = 0; k < kGridSize; ++k) {
            if ((e.excludedRows & (1u << k)) == 0) continue;
            for (int j = 0; j < kGridSize; ++j) {
                ResultCell& cell = s.cells[CellIndex(k, j)];
                // A cell excluded before is not counted again. With excludedRows 5 (bits 0 and 2),
                // rows 0 and 2 go and trialsDone grows by at most 16.
                if (cell.nStatus == CELL_EXCLUDED) continue;
                cell = {kExcludedValue, CELL_EXCLUDED};
                s.trialsDone += 1;
            }
        }
        s.pickPending = true;
    }
    void operator()(const TrialPresented& e) {
        s.trialsPresented += 1;
        s.draws = std::max(s.draws, e.draws);
        s.selFreq = e.cell / kGridSize;
        s.selDur = e.cell % kGridSize;
        s.note = e.startNote;
        s.cent = e.startCent;
        s.pickPending = false;
        s.pipPlayed = false;
        s.toneTried = false;
    }
    void operator()(const PipPlayed&) { s.pipPlayed = true; }
    void operator()(const ToneSwitched& e) {
        if (e.on) s.toneTried = true;
    }
    void operator()(const SliderMoved&) {}
    void operator()(const TrialAnswered& e) {
        ResultCell& cell = s.cells[e.cell];
        // Only the first answer to an untested cell raises the counts; a later one still replaces
        // the result and the slider positions.
        if (cell.nStatus == CELL_UNTESTED) {
            s.trialsDone += 1;
            s.answers += 1;
        }
        cell = e.matched ? ResultCell{e.matchedHz, CELL_MATCHED} : ResultCell{0.0, CELL_REFUSED};
        if (e.matched) s.matchHz = e.matchedHz;
        s.note = e.finalNote;
        s.cent = e.finalCent;
        s.saved = false;
        s.pickPending = s.trialsDone < kCellCount;
    }
};

}  // namespace

ResumeState ReduceSession(const SessionLog& log) {
    ResumeState s;
    s.seed = log.start.seed;
    s.draws = log.start.draws;
    for (ResultCell& cell : s.cells) cell = {0.0, CELL_UNTESTED};
    Reducer reducer{s};
    for (const LoggedEvent& logged : log.events) std::visit(reducer, logged.event);
    // An exclusion sets pickPending whatever is left, so it is cleared here when no cell remains
    // to pick.
    if (s.trialsDone >= kCellCount) s.pickPending = false;
    return s;
}

void ApplyResumeState(const ResumeState& s, StudyRecord& r, RandomSource& random) {
    // This has to come first, or the reset would wipe the fields restored below.
    ResetStudyRecord(r, random, s.seed);
    r.m_nRangeTestsDone = s.rangeTestsDone;
    for (int i = 0; i < StudyRecord::kLimitSlots; ++i) {
        r.m_dLowLimitHz[i] = s.lowLimitHz[i];
        r.m_dHighLimitHz[i] = s.highLimitHz[i];
    }
    const SweepSetting& sweep = s.lastSweepDirection == SweepDirection::Falling ? kFallingSweep : kRisingSweep;
    if (s.rangeTestsDone > 0 || s.sweepRunning) {
        r.m_dSweepStartHz = sweep.startHz;
        r.m_dSweepEndHz = sweep.endHz;
        r.m_dSweepSeconds = sweep.seconds;
        r.m_nSweepSample = s.lastSweepSamples;
    }
    r.m_dMeanLowHz = s.meanLowHz;
    r.m_dMeanHighHz = s.meanHighHz;
    std::copy(std::begin(s.cells), std::end(s.cells), std::begin(r.m_Cells));
    r.m_nTrialsDone = s.trialsDone;
    r.m_nSelFreq = s.selFreq;
    r.m_nSelDur = s.selDur;
    r.m_dMatchHz = s.matchHz;
    r.m_bSaved = s.saved;
    g_nLowCount = s.lowCount;
    g_nHighCount = s.highCount;
    g_bExclusionDone = s.exclusionDone ? 1 : 0;

    // s.draws counts from the seed and includes the draws made by the reset, so without seeding
    // again those would be made twice and the next picks would differ.
    random.Seed(s.seed);
    for (uint64_t i = 0; i < s.draws; ++i) random.Draw();
}
