#pragma once
// Checks a saved results protocol against what the run is known to have done: its fixed texts and
// byte form, the date, the limits the recorded sweeps allow, the rows the recording shows out of
// the study, and the answer the key log gave in every other cell.

#include "tests/acceptance/check_report.h"
#include "tests/acceptance/stimulus_search.h"
#include "tests/acceptance/study_replay.h"

#include <string>
#include <vector>

struct ProtocolExpectation {
    std::vector<std::string> dates;  // "YYYY.MM.DD"; any of them may head the file
    HzRange lowLimit{0.0, 0.0};      // the stored lower limit, as the rising sweep's length allows
    HzRange highLimit{0.0, 0.0};     // the stored upper limit, from the falling sweep
    bool excludedRows[kGridSize] = {};
    const TrialPlan* plan = nullptr;
};

void CheckProtocol(const std::string& path, const ProtocolExpectation& expected, CheckReport& report);
