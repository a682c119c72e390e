// A run of the program that ends mid-way (killed) and the next run that takes the session up:
// what the session's record and companions say about the moment of the break.
#include "store/CompanionFiles.h"
#include "store/SessionRecorder.h"
#include "store/SessionTables.h"

#include "tests/store/StoreTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

SessionStart Start() {
    SessionStart start;
    start.seed = 5;
    start.participant = "P-1";
    return start;
}

// The first run, killed: the log as the store holds it afterwards.
template <typename Events>
SessionLog KilledRun(Events events) {
    SessionRecorder recorder{StoreConnection{}};
    recorder.BeginSession(Start());
    events(recorder);
    return recorder.Log();
}

}  // namespace

// The trial under way starts afresh in the next run: the view puts the sliders back to where it
// was presented, and the tone's first refill reports them there. That is no move of the
// participant's: 3 moves before the kill and 2 after are 5.
TEST(InterruptedRun, TheSlidersPutBackOnResumeAreNoMove) {
    const SessionLog killed = KilledRun([](SessionRecorder& r) {
        r.Record(TrialPresented{0, 0, 3, 125.0, 0.01, 100, 58, 100, 9});
        r.Record(PipPlayed{});
        r.Record(ToneSwitched{0, 0, true});
        for (auto [note, cent] : {std::pair{59, 100}, {60, 100}, {60, 120}}) r.ReportSliders(note, cent);
    });

    SessionRecorder recorder{StoreConnection{}};
    recorder.ContinueSession(killed, "1.0");
    recorder.Record(PipPlayed{});
    recorder.Record(ToneSwitched{0, 0, true});
    recorder.ReportSliders(58, 100);  // the trial's start, where the resume put the sliders
    for (auto [note, cent] : {std::pair{59, 100}, {59, 130}}) recorder.ReportSliders(note, cent);
    TrialAnswered answer;
    answer.matched = true;
    answer.finalNote = 59;
    answer.finalCent = 130;
    answer.matchedHz = 130.0;
    recorder.Record(answer);

    const Table trials = TrialTable(recorder.Log());
    const auto column = std::find(trials.header.begin(), trials.header.end(), "slider_moves") - trials.header.begin();
    ASSERT_LT(static_cast<size_t>(column), trials.header.size());
    EXPECT_EQ(std::get<double>(trials.rows[3][static_cast<size_t>(column)]), 5.0);
}

// A sweep running at the kill has its start in the store and no stop: .session.json lists it,
// marked interrupted, between the sweeps before and after it; one still running as the file is
// written is listed as not stopped.
TEST(InterruptedRun, TheSessionJsonListsTheSweepRunningAtTheKill) {
    const SessionLog killed = KilledRun([](SessionRecorder& r) {
        r.Record(SweepStarted{0, 0, SweepDirection::Rising});
        r.Record(SweepStopped{0, 0, SweepDirection::Rising, SweepEnd::ByKey, 96000, true, 200.0});
        r.Record(SweepStarted{0, 1, SweepDirection::Falling});
    });
    SessionRecorder recorder{StoreConnection{}};
    recorder.ContinueSession(killed, "1.0");
    recorder.Record(SweepStarted{0, 1, SweepDirection::Falling});
    recorder.Record(SweepStopped{0, 0, SweepDirection::Rising, SweepEnd::ByKey, 192000, true, 14000.0});
    recorder.Record(SweepStarted{0, 2, SweepDirection::Rising});

    const QJsonArray sweeps =
        QJsonDocument::fromJson(QByteArray::fromStdString(SessionJson(recorder.Log())))["sweeps"].toArray();
    ASSERT_EQ(sweeps.size(), 4);
    const struct {
        int testIndex;
        const char* direction;
        QJsonValue stoppedBy;
        QJsonValue samples;
    } expected[] = {
        {0, "rising", "key", 96000},
        {1, "falling", "interrupted", QJsonValue::Null},
        {1, "falling", "key", 192000},
        {2, "rising", QJsonValue::Null, QJsonValue::Null},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("sweep " + std::to_string(i));
        const QJsonObject sweep = sweeps[i].toObject();
        EXPECT_EQ(sweep["test_index"].toInt(), expected[i].testIndex);
        EXPECT_EQ(sweep["direction"].toString().toStdString(), expected[i].direction);
        EXPECT_FALSE(sweep["started_at"].toString().isEmpty());
        EXPECT_EQ(sweep["stopped_by"], expected[i].stoppedBy);
        EXPECT_EQ(sweep["samples_played"], expected[i].samples);
        EXPECT_EQ(sweep["stopped_at"].isNull(), expected[i].samples.isNull());
    }
}
