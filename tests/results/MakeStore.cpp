// Records COUNT studies of made-up participants into the session store STORE as the program
// records them (SimulatedStudy through a SessionRecorder): most finished, every third continued
// after a cut, with the sound path's facts; every fifth left unfinished and every seventh given up.
//
//   results_make_store STORE COUNT
#include "tests/store/StudyStore.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);  // Qt SQL loads its drivers through it
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s STORE COUNT\n", argv[0]);
        return 2;
    }
    const StoreConnection store = SqliteFile(argv[1]);
    const int count = std::atoi(argv[2]);
    int64_t clock = 1798000000000;
    for (int i = 0; i < count; ++i) {
        StudyPlan plan;
        plan.participant = std::string("S").append(std::to_string(100 + i));
        plan.seed = 1000 + i;
        plan.ending = i % 5 == 4 ? StudyPlan::Unfinished : i % 7 == 6 ? StudyPlan::Abandoned : StudyPlan::Finished;
        plan.resumed = plan.ending == StudyPlan::Finished && i % 3 == 1;
        plan.underruns = i % 4;
        if (i % 6 != 5) plan.facts = SoundFacts(i);  // some sessions ran before the sound path was recorded
        RecordStudy(store, plan, &clock);
    }
    SessionStore check(store);
    if (!check.OpenToRead()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], check.Reason().c_str());
        return 1;
    }
    return 0;
}
