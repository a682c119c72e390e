// Resume: the stored events reduced to the record as it stood, and a study cut at any event and
// continued from the store ending in the same protocol as one never interrupted.
#include "protocol/ProtocolText.h"
#include "store/ResumeState.h"
#include "store/SessionRecorder.h"

#include "tests/store/SimulatedStudy.h"
#include "tests/store/StoreTestSupport.h"

#include <random>

namespace {

const char kDate[] = "2026.12.22";

// A session as the view would record it, up to the given events.
SessionLog Prefix(const SessionLog& log, size_t events) {
    SessionLog prefix = log;
    prefix.events.resize(events);
    prefix.end.reset();
    return prefix;
}

SessionLog WholeStudy(int seed, std::string* protocol) {
    SessionRecorder recorder{StoreConnection{}};
    SessionStart start;
    start.seed = seed;
    SimulatedStudy study([&](SessionEvent e) {
        recorder.Record(std::move(e));
        return true;
    });
    study.Start(seed);
    start.draws = study.random.DrawsSinceSeed();
    recorder.BeginSession(start);
    EXPECT_TRUE(study.Run());
    if (protocol) *protocol = ProtocolText(study.record, kDate);
    return recorder.Log();
}

template <typename T>
size_t IndexOfNth(const SessionLog& log, int n) {
    for (size_t i = 0; i < log.events.size(); ++i) {
        if (std::holds_alternative<T>(log.events[i].event) && n-- == 0) return i;
    }
    ADD_FAILURE() << "no such event";
    return 0;
}

TEST(ReduceSession, AHalfDoneRangeTestKeepsItsLimitAndRunsTheMissingSweep) {
    const SessionLog log = WholeStudy(5, nullptr);
    // After the first counted stop (the second stop: the first run times out).
    const size_t stop = IndexOfNth<SweepStopped>(log, 1);
    const ResumeState s = ReduceSession(Prefix(log, stop + 1));
    EXPECT_EQ(s.rangeTestsDone, 1);
    EXPECT_EQ(s.lowCount + s.highCount, 1);
    EXPECT_FALSE(s.sweepRunning);
    EXPECT_FALSE(s.exclusionDone);
    EXPECT_EQ(s.trialsDone, 0);
    EXPECT_EQ(s.draws, 1u);  // only the order bit so far

    // With the second sweep started but not stopped, it is still to be run.
    const ResumeState running = ReduceSession(Prefix(log, stop + 2));
    EXPECT_TRUE(running.sweepRunning);
    EXPECT_EQ(running.rangeTestsDone, 1);

    StudyRecord record;
    LcgRandom random;
    ResetProcessWideVariables();
    ApplyResumeState(running, record, random);
    EXPECT_EQ(record.m_nRangeTestsDone, 1);
    EXPECT_EQ(g_nLowCount + g_nHighCount, 1);
    EXPECT_EQ(g_bExclusionDone, 0);
    // The next start plays the other direction than the one already stopped.
    const auto& stopped = std::get<SweepStopped>(log.events[stop].event);
    const SweepSetting next = SweepForTest(record.m_nOrderBit, record.m_nRangeTestsDone);
    EXPECT_EQ(next.startHz > 1000.0, stopped.direction == SweepDirection::Rising);
}

TEST(ReduceSession, AfterTheExclusionThePickIsPendingUntilATrialIsPresented) {
    const SessionLog log = WholeStudy(5, nullptr);
    const size_t exclusion = IndexOfNth<CellsExcluded>(log, 0);
    const ResumeState s = ReduceSession(Prefix(log, exclusion + 1));
    EXPECT_TRUE(s.exclusionDone);
    EXPECT_TRUE(s.pickPending);
    EXPECT_EQ(s.trialsDone, 16);  // 125 Hz and 16000 Hz lie outside 167.3 .. 13000 Hz
    EXPECT_EQ(s.cells[CellIndex(0, 3)].nStatus, CELL_EXCLUDED);
    EXPECT_EQ(s.cells[CellIndex(7, 0)].dValue, kExcludedValue);
    EXPECT_EQ(s.selFreq, kNoSelection);
    EXPECT_DOUBLE_EQ(s.meanLowHz, 1.0 + 40.0 * 499.0 / 120.0);
    EXPECT_DOUBLE_EQ(s.meanHighHz, 13000.0);

    const ResumeState presented = ReduceSession(Prefix(log, exclusion + 2));
    EXPECT_FALSE(presented.pickPending);
    const auto& trial = std::get<TrialPresented>(log.events[exclusion + 1].event);
    EXPECT_EQ(CellIndex(presented.selFreq, presented.selDur), trial.cell);
    EXPECT_EQ(presented.draws, trial.draws);
    EXPECT_EQ(presented.note, trial.startNote);
}

TEST(ReduceSession, MidTrialsEveryAnswerCountsAndTheTrialUnderWayStartsAfresh) {
    const SessionLog log = WholeStudy(5, nullptr);
    const size_t answer = IndexOfNth<TrialAnswered>(log, 9);
    const auto& a = std::get<TrialAnswered>(log.events[answer].event);
    const ResumeState s = ReduceSession(Prefix(log, answer + 1));
    EXPECT_EQ(s.answers, 10);
    EXPECT_EQ(s.trialsDone, 26);
    EXPECT_TRUE(s.pickPending);  // the answer is in, the next pick is not
    EXPECT_FALSE(s.saved);
    EXPECT_EQ(s.cells[a.cell].nStatus, a.matched ? CELL_MATCHED : CELL_REFUSED);
    EXPECT_EQ(s.cells[a.cell].dValue, a.matched ? a.matchedHz : 0.0);
    EXPECT_EQ(s.note, a.finalNote);
    EXPECT_EQ(s.cent, a.finalCent);

    // Two events into the next trial: its pip played, its tone on.
    const ResumeState during = ReduceSession(Prefix(log, answer + 4));
    EXPECT_FALSE(during.pickPending);
    EXPECT_TRUE(during.pipPlayed);
    EXPECT_TRUE(during.toneTried);
    EXPECT_EQ(during.trialsPresented, 11);

    // The sliders moved in that trial: it starts afresh from where it was presented.
    const size_t moved = IndexOfNth<SliderMoved>(log, 0);
    size_t presentedAt = moved;
    while (!std::holds_alternative<TrialPresented>(log.events[presentedAt].event)) --presentedAt;
    const auto& trial = std::get<TrialPresented>(log.events[presentedAt].event);
    const auto& move = std::get<SliderMoved>(log.events[moved].event);
    ASSERT_NE(std::pair(move.note, move.cent), std::pair(trial.startNote, trial.startCent));
    const ResumeState afterMove = ReduceSession(Prefix(log, moved + 1));
    EXPECT_EQ(afterMove.note, trial.startNote);
    EXPECT_EQ(afterMove.cent, trial.startCent);
}

// Cut the study after event k, resume from the events stored up to it, continue with the same
// participant: the protocol is the uninterrupted one's. Every k of one study, for two seeds.
TEST(ResumeRoundTrip, ACutAtAnyEventEndsInTheSameProtocol) {
    for (int seed : {5, 58}) {
        std::string expected;
        const SessionLog whole = WholeStudy(seed, &expected);
        for (size_t k = 0; k <= whole.events.size(); ++k) {
            SessionRecorder recorder{StoreConnection{}};
            recorder.ContinueSession(Prefix(whole, k), "test");
            SimulatedStudy study([&](SessionEvent e) {
                recorder.Record(std::move(e));
                return true;
            });
            ASSERT_TRUE(study.Resume(Prefix(whole, k)));
            ASSERT_TRUE(study.Run());
            ASSERT_EQ(ProtocolText(study.record, kDate), expected) << "seed " << seed << " cut after " << k;
        }
    }
}

class StoreRoundTrip : public StoreFolder {};

// The same through a real store and a real recorder, cut twice at random events; the store
// then holds every answer exactly once.
TEST_F(StoreRoundTrip, TwoCrashesAndTwoResumesThroughTheStore) {
    std::mt19937 pick(20261222);
    for (int seed : {11, 40, 59}) {
        SCOPED_TRACE(seed);
        std::string expected;
        const SessionLog whole = WholeStudy(seed, &expected);
        const std::string path = Path(std::string("s").append(std::to_string(seed)).append(".sqlite").c_str());
        std::uniform_int_distribution<size_t> cut(1, whole.events.size() - 1);
        size_t budget = cut(pick) / 2;  // events the first run gets before it dies

        std::string id;
        {
            SessionRecorder recorder(SqliteFile(path));
            SimulatedStudy study([&](SessionEvent e) {
                if (budget == 0) return false;
                --budget;
                recorder.Record(std::move(e));
                return true;
            });
            study.Start(seed);
            SessionStart start;
            start.seed = seed;
            start.draws = study.random.DrawsSinceSeed();
            id = recorder.BeginSession(start);
            ASSERT_FALSE(study.Run());
        }
        StudyRecord finalRecord;
        for (int run = 0; run < 2; ++run) {
            SessionRecorder recorder(SqliteFile(path));
            const auto candidate = recorder.FindResumable(24LL * 3600 * 1000);
            ASSERT_TRUE(candidate);
            ASSERT_EQ(candidate->id, id);
            const auto log = recorder.LoadSession(id);
            ASSERT_TRUE(log);
            recorder.ContinueSession(*log, "test");
            budget = run == 0 ? cut(pick) / 2 : whole.events.size() * 2;
            SimulatedStudy study([&](SessionEvent e) {
                if (budget == 0) return false;
                --budget;
                recorder.Record(std::move(e));
                return true;
            });
            const bool finished = study.Resume(*log) && study.Run();
            ASSERT_EQ(finished, run == 1);
            if (finished) {
                recorder.EndSession(0, true);
                finalRecord = study.record;
            }
        }
        EXPECT_EQ(ProtocolText(finalRecord, kDate), expected);
        const auto cells = QueryColumn(path, "SELECT cell FROM answers");
        EXPECT_EQ(cells.size(), 48u);
        EXPECT_EQ(std::set<std::string>(cells.begin(), cells.end()).size(), 48u);
        EXPECT_EQ(QueryColumn(path, "SELECT COUNT(*) FROM resumes"), std::vector<std::string>{"2"});
        EXPECT_EQ(QueryColumn(path, "SELECT state FROM sessions"), std::vector<std::string>{"finished"});
    }
}

}  // namespace
