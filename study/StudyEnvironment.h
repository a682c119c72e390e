#pragma once
// What the program's start-up hands the study: the random source and an optional fixed seed.

#include <optional>

class RandomSource;

struct StudyEnvironment {
    RandomSource* random = nullptr;   // the process's one generator (set by main or a test)
    std::optional<int> seed;          // --seed N: replaces the seconds of the local time
    bool startupFailed = false;       // set once a start-up failure message has been dismissed
};

StudyEnvironment& TheStudyEnvironment();
