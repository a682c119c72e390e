#pragma once
// The two hearing-range sweeps and what a sweep start sets on the record.

#include "record/StudyRecord.h"

struct SweepSetting {
    double startHz, endHz, seconds;
};

// Rising from far below hearing, falling from above it.
constexpr SweepSetting kRisingSweep{1.0, 500.0, 120.0}, kFallingSweep{24000.0, 2000.0, 60.0};

// The sweep of the next test: rising when orderBit + rangeTestsDone is even, falling otherwise.
SweepSetting SweepForTest(int orderBit, int rangeTestsDone);

// Puts the sweep's parameters into the record and restarts its sample count.
void BeginSweep(StudyRecord& record, const SweepSetting& sweep);
