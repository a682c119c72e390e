#pragma once
// A session's stored events reduced to the study record as it stood at the last event, so that
// a study interrupted by a crash goes on where it stopped, with the same random draws ahead.

#include "store/SessionEvents.h"
#include "record/StudyRecord.h"

#include <cstdint>

class RandomSource;

struct ResumeState {
    int seed = 0;
    uint64_t draws = 0;      // draws the session had consumed at its last event
    int rangeTestsDone = 0;  // counted sweep stops
    double lowLimitHz[StudyRecord::kLimitSlots] = {};
    double highLimitHz[StudyRecord::kLimitSlots] = {};
    int lowCount = 0;  // the process-wide counts of limits stored
    int highCount = 0;
    bool sweepRunning = false;  // the last sweep was started and neither stopped nor timed out
    SweepDirection lastSweepDirection = SweepDirection::Rising;
    int lastSweepSamples = 0;
    bool exclusionDone = false;
    double meanLowHz = 0.0;
    double meanHighHz = 0.0;
    ResultCell cells[kCellCount] = {};
    int trialsDone = 0;  // answers plus cells excluded
    int answers = 0;
    int trialsPresented = 0;
    int selFreq = kNoSelection;
    int selDur = kNoSelection;
    // The exclusion or the last answer was stored but the pick after it was not: the view picks
    // (PickNextTrial) once the record is restored.
    bool pickPending = false;
    bool pipPlayed = false;  // the trial under way had its pip and its tone before the break
    bool toneTried = false;
    // Where the sliders stand for the study taken up: where the trial under way started (it
    // starts afresh, with the detune it had), or where the last answer left them.
    int note = 64;
    int cent = 100;
    double matchHz = 440.0;  // the last matched frequency
    bool saved = true;       // no answer since the last protocol saved
};

ResumeState ReduceSession(const SessionLog& log);

// Makes `record` what it was at the last event: reset with the session's seed, the range test,
// the exclusion, every answer and count and the selection; the process-wide counts and the
// exclusion flag as the session left them; `random` seeded again and advanced by the session's
// draws. The trial under way starts afresh: its pip and tone flags stay clear, so the
// participant hears the pip and the tone again before answering.
void ApplyResumeState(const ResumeState& state, StudyRecord& record, RandomSource& random);
