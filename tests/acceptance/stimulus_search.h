#pragma once
// The sounds a study asks for, rendered by the program's own synthesis, and where a recording
// holds them bit for bit.

#include "audio/SignalSynthesis.h"
#include "record/RangeSweep.h"
#include "record/StudyRecord.h"

#include <cstddef>
#include <cstdint>
#include <vector>

enum class StimulusKind { RisingSweep, FallingSweep, Pip };

struct Stimulus {
    StimulusKind kind;
    int freqIndex = -1;  // pips only
    int durIndex = -1;
    std::vector<int16_t> samples;
    size_t anchor = 0;  // where the run of samples that indexes the search begins
};

struct Found {
    size_t stimulus;  // index into the stimuli
    size_t start;     // first sample in the recording
};

// A fresh study record: the stimulus grid exactly as the program computes it.
StudyRecord GridRecord();

// The first two blocks of the rising and of the falling sweep after a sweep start, then the pip
// of every cell, cell (k, j) at 2 + k * 8 + j.
std::vector<Stimulus> RenderStimuli(const StudyRecord& grid);

size_t PipStimulusIndex(int freqIndex, int durIndex);

// Every place where a stimulus appears whole, in the order of the recording.
std::vector<Found> FindStimuli(const std::vector<int16_t>& recording, const std::vector<Stimulus>& stimuli);

// How many samples of the sweep the recording holds from `start` on, compared block by block with
// the sweep as the synthesis goes on rendering it.
size_t PlayedSweepLength(const std::vector<int16_t>& recording, size_t start, const SweepSetting& sweep);

struct HzRange {
    double low;
    double high;
};

// The limit a stop stores is the frequency of the newest sample generated, which runs up to two
// blocks ahead of the last one played: the range of limits that `played` samples allow.
HzRange StoredLimitRange(const SweepSetting& sweep, size_t played);
