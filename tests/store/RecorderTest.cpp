// The recorder: what it stamps on the view's events, that the store gives back exactly what was
// recorded, and that a full disk mid-study loses nothing and holds nothing up.
#include "store/SessionRecorder.h"

#include "tests/store/StoreTestSupport.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

class RecorderTest : public StoreFolder {
protected:
    RecorderOptions Options() {
        RecorderOptions options;
        options.clock = [this] { return now; };
        options.retryMs = 50;
        return options;
    }
    SessionStart Start() {
        SessionStart s;
        s.programVersion = "1.0";
        s.seed = 23;
        s.draws = 1;
        s.participant = "P-12";
        s.researcherNameDative = "Петрову Ивану ";
        s.researcherAddress = "ауд. 214";
        s.audioBackend = "portaudio";
        s.deviceName = "pulse";
        s.hostApi = "ALSA";
        s.reportedLatencyMs = 20.0;
        return s;
    }
    // A short session with every kind of event; the clock moves on by 10 ms per event.
    void RecordShortSession(SessionRecorder& recorder) {
        auto at = [&](SessionEvent e) {
            now += 10;
            recorder.Record(std::move(e));
        };
        at(SessionFact{0, "sink_rate_hz", "", 48000.0});
        at(SweepStarted{0, 0, SweepDirection::Falling});
        at(SweepStopped{0, 0, SweepDirection::Rising, SweepEnd::ByTimeout, 5760000, true, 123.0});
        at(SweepStarted{0, 0, SweepDirection::Falling});
        at(SweepStopped{0, 0, SweepDirection::Rising, SweepEnd::ByKey, 2880000, true, 13000.0});
        at(SweepStarted{0, 1, SweepDirection::Rising});
        at(SweepStopped{0, 0, SweepDirection::Rising, SweepEnd::ByKey, 960000, true, 42.58333333333333});
        at(CellsExcluded{0, 42.58333333333333, 13000.0, 1u << 7});
        at(TrialPresented{0, 99, 5 * 8 + 0, 4000.0, 0.012566370614359173, 11364, 70, 100, 10});
        at(PipPlayed{});
        at(ToneSwitched{0, 0, true});
        at(SliderMoved{0, 0, 71, 100});
        at(PipPlayed{});
        at(ToneSwitched{0, 0, false});
        at(TrialAnswered{0, 0, 0, true, 71, 100, 8000.0, 0.0, std::nullopt});
        at(TrialPresented{0, 0, 3 * 8 + 0, 1000.0, 0.012566370614359173, 11364, 75, 100, 19});
        at(TrialAnswered{0, 0, 0, false, 75, 100, 777.0, 0.0, std::nullopt});  // a refusal with no pip
        at(SessionFact{0, "sink_rate_hz", "", 96000.0});
        at(ProtocolSaved{0, "/tmp/Имя исследователя.xls", false, "Permission denied"});
    }

    int64_t now = 1798000000000;
};

TEST_F(RecorderTest, StampsTheTrialTheTimesAndWhatFollowsFromThem) {
    SessionRecorder recorder(SqliteFile(Path("s.sqlite")), Options());
    ASSERT_TRUE(recorder.StoreAvailable()) << recorder.OpenMessage();
    const std::string id = recorder.BeginSession(Start());
    EXPECT_EQ(id.size(), 36u);
    RecordShortSession(recorder);
    const SessionLog log = recorder.Log();
    ASSERT_EQ(log.events.size(), 19u);
    for (size_t i = 0; i < log.events.size(); ++i) EXPECT_EQ(log.events[i].seq, i + 1);
    EXPECT_EQ(log.start.startedAtMs, 1798000000000);

    const auto& timeout = std::get<SweepStopped>(log.events[2].event);
    EXPECT_EQ(timeout.direction, SweepDirection::Falling);  // that of the start, not the view's
    EXPECT_EQ(timeout.limitHz, 0.0);                        // nothing stored, nothing kept
    EXPECT_EQ(std::get<SweepStopped>(log.events[6].event).testIndex, 1);

    const auto& first = std::get<TrialPresented>(log.events[8].event);
    EXPECT_EQ(first.orderIndex, 0);
    EXPECT_EQ(std::get<SliderMoved>(log.events[11].event).orderIndex, 0);
    const auto& match = std::get<TrialAnswered>(log.events[14].event);
    EXPECT_EQ(match.cell, 40);
    EXPECT_EQ(match.orderIndex, 0);
    EXPECT_EQ(match.semitones, 12.0);  // an octave above the carrier
    EXPECT_EQ(match.responseMs, 50);   // from the first pip, not the second
    EXPECT_EQ(match.atMs, 1798000000150);

    const auto& refusal = std::get<TrialAnswered>(log.events[16].event);
    EXPECT_EQ(refusal.orderIndex, 1);
    EXPECT_EQ(refusal.cell, 24);
    EXPECT_EQ(refusal.matchedHz, 0.0);
    EXPECT_FALSE(refusal.responseMs);  // no pip was played in that trial

    recorder.EndSession(3, false);
    ASSERT_TRUE(recorder.Flush());
    EXPECT_FALSE(recorder.TakeWriteError());

    // The store gives back exactly what was recorded; the later fact replaces the earlier one.
    SessionLog expected = recorder.Log();
    expected.events.erase(expected.events.begin());
    const auto stored = recorder.LoadSession(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->start, expected.start);
    EXPECT_EQ(stored->events, expected.events);
    EXPECT_EQ(stored->end, expected.end);
    EXPECT_EQ(stored->state, SessionState::Open);
}

TEST_F(RecorderTest, SliderReportsAreRecordedOnlyWhenThePositionsChange) {
    SessionRecorder recorder{StoreConnection{}};
    recorder.BeginSession(Start());
    recorder.Record(TrialPresented{0, 0, 3, 125.0, 0.01, 100, 58, 100, 9});
    for (auto [note, cent] : {std::pair{58, 100}, {58, 100}, {59, 100}, {59, 100}, {59, 110}, {58, 100}}) {
        recorder.ReportSliders(note, cent);
    }
    recorder.Record(TrialPresented{0, 0, 4, 125.0, 0.01, 100, 58, 100, 9});
    recorder.ReportSliders(58, 100);  // the new trial starts where the last one ended: no move
    std::vector<std::pair<int, int>> moves;
    for (const LoggedEvent& e : recorder.Log().events) {
        if (const auto* m = std::get_if<SliderMoved>(&e.event)) moves.emplace_back(m->note, m->cent);
    }
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{59, 100}, {59, 110}, {58, 100}}));
}

TEST_F(RecorderTest, TheResumeLookupFindsTheNewestOpenSessionWithProgressAndCellsLeft) {
    SessionRecorder recorder(SqliteFile(Path("s.sqlite")), Options());
    auto session = [&](int64_t startMs, int answers, bool stop, bool finish, const char* who) {
        now = startMs;
        SessionStart start = Start();
        start.participant = who;
        const std::string id = recorder.BeginSession(start);
        if (stop) recorder.Record(SweepStopped{0, 0, SweepDirection::Rising, SweepEnd::ByKey, 1, true, 40.0});
        for (int i = 0; i < answers; ++i) {
            recorder.Record(TrialPresented{0, 0, i, 125.0, 0.01, 100, 64, 100, 9});
            recorder.Record(TrialAnswered{0, 0, 0, true, 64, 100, 130.0, 0.0, std::nullopt});
        }
        if (finish) recorder.EndSession(0, true);
        return id;
    };
    const int64_t hour = 3600 * 1000;
    const int64_t base = 1798000000000;
    session(base, 5, true, false, "too old");
    const std::string wanted = session(base + 20 * hour, 3, true, false, "wanted");
    session(base + 21 * hour, 64, true, true, "finished");
    session(base + 22 * hour, 64, true, false, "all cells done, no end");
    session(base + 23 * hour, 0, false, false, "nothing done");
    const std::string abandoned = session(base + 23 * hour + 1, 1, true, false, "abandoned");
    recorder.MarkAbandoned(abandoned);
    ASSERT_TRUE(recorder.Flush());

    now = base + 25 * hour;
    const auto candidate = recorder.FindResumable(24 * hour);
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->id, wanted);
    EXPECT_EQ(candidate->participant, "wanted");
    EXPECT_EQ(candidate->answers, 3);
    EXPECT_EQ(candidate->startedAtMs, base + 20 * hour);
    const std::string question = ResumeQuestion(*candidate);
    EXPECT_NE(question.find("wanted"), std::string::npos) << question;
    EXPECT_NE(question.find("Ответов: 3"), std::string::npos) << question;

    recorder.MarkAbandoned(wanted);
    ASSERT_TRUE(recorder.Flush());
    EXPECT_FALSE(recorder.FindResumable(24 * hour));
}

TEST_F(RecorderTest, AFullDiskMidStudyIsToldOnceAndEveryEventIsWrittenWhenSpaceReturns) {
    MountTiny("size=16m");
    SessionRecorder recorder(SqliteFile(Path("s.sqlite")), Options());
    ASSERT_TRUE(recorder.StoreAvailable()) << recorder.OpenMessage();
    const std::string id = recorder.BeginSession(Start());
    ASSERT_TRUE(recorder.Flush());

    // Fill the filesystem to the last block.
    const std::string filler = Path("filler");
    {
        FILE* f = std::fopen(filler.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string block(4096, 'f');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {}
        std::fclose(f);
    }
    for (int trial = 0; trial < 200; ++trial) {
        recorder.Record(TrialPresented{0, 0, trial % 64, 125.0, 0.01, 100, 64, 100, 9});
        for (int i = 0; i < 10; ++i) recorder.Record(SliderMoved{0, 0, 60 + i, 100});
        recorder.Record(TrialAnswered{0, 0, 0, true, 69, 100, 130.0, 0.0, std::nullopt});
    }
    EXPECT_FALSE(recorder.Flush());
    EXPECT_GT(recorder.Unstored(), 0u);
    const auto message = recorder.TakeWriteError();
    ASSERT_TRUE(message);
    EXPECT_NE(message->find("нет места"), std::string::npos) << *message;
    EXPECT_NE(message->find(Path("s.sqlite")), std::string::npos) << *message;
    EXPECT_FALSE(recorder.Flush());
    EXPECT_FALSE(recorder.TakeWriteError());  // told once
    EXPECT_EQ(recorder.Log().events.size(), 2400u);

    std::filesystem::remove(filler);
    EXPECT_TRUE(recorder.Flush());
    EXPECT_EQ(recorder.Unstored(), 0u);
    const auto stored = recorder.LoadSession(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->events, recorder.Log().events);
    EXPECT_EQ(QueryColumn(Path("s.sqlite"), "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

}  // namespace
