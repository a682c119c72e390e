#pragma once
// Replays a keyboard run from its key log and the program's seed: which cell each trial plays,
// where the note and cent sliders stand, and so every pip and every matching-tone block the
// recording must hold, in order.

#include "tests/acceptance/check_report.h"
#include "tests/acceptance/stimulus_search.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The keys of one trial: 3, 4, the arrows while the tone is on, 4, then the answer.
struct TrialKeys {
    std::vector<std::string> arrows;
    bool matched = true;  // 5; false for 6
};

struct KeyLog {
    int sweepKeys = 0;  // presses of 2 before the trials
    std::vector<TrialKeys> trials;
    std::string problem;
};

// One xdotool key name a line ("1", "shift+Right", ...); '#' starts a comment line.
KeyLog ReadKeyLog(const std::string& path);

struct SliderPositions {
    int note = 64;
    int cent = 100;
};

// Applies an arrow command to the sliders; false for a key that is none.
bool ApplyArrowKey(SliderPositions& positions, const std::string& key);

// One trial as the seed and the key log make it: the cell the program picks, the slider
// positions it goes through (after the pick's detune, then after each arrow), and the answer.
struct PlannedTrial {
    int freqIndex = 0;
    int durIndex = 0;
    std::vector<SliderPositions> steps;
    bool matched = true;
};

struct TrialPlan {
    std::vector<PlannedTrial> trials;  // at most `needed`, in the order they are answered
    int needed = 0;                    // cells left in the study once `excludedRows` are out
    size_t unusedKeyGroups = 0;        // trial key groups after the study's end
    std::string problem;
};

// The trials the program runs for `seed` with `excludedRows` out of the study, answered as the
// key log says. Only the answers' kinds steer later picks, never the matched values.
TrialPlan PlanTrials(int seed, const bool excludedRows[kGridSize], const KeyLog& keys);

struct ReplayInput {
    const std::vector<int16_t>* recording;
    const std::vector<Stimulus>* stimuli;
    int seed;
    bool excludedRows[kGridSize];
    size_t trialsStart;  // where the recording's trials begin: after the later sweep
    bool otherStreams;   // the recording also holds the sound check and the beeps (a sink's monitor)
};

// The sweep that the program plays first and second for `seed`.
SweepSetting FirstSweepForSeed(int seed);

// Walks the recording trial by trial; reports every departure.
void ReplayTrials(const ReplayInput& input, const KeyLog& keys, CheckReport& report);
