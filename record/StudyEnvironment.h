#pragma once
// What the program's start-up hands the study: the random source and an optional fixed seed.

#include <optional>
#include <string>

class RandomSource;

// Who receives the protocol: named in the confirmation after a save. The name is in the
// dative case and is followed directly by "по адресу:".
struct ResearcherContact {
    std::string nameDative = "руководителю исследования ";
    std::string address = "указанному в инструкции к исследованию";
};

struct StudyEnvironment {
    RandomSource* random = nullptr;  // the process's one generator (set by main or a test)
    std::optional<int> seed;         // --seed N: replaces the seconds of the local time
    bool startupFailed = false;      // set once a start-up failure message has been dismissed
    ResearcherContact researcher;
};

StudyEnvironment& TheStudyEnvironment();
