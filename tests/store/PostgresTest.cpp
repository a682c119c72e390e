// The same schema and statements on a real PostgreSQL 15 server that the test starts itself:
// its own data folder and socket folder, no TCP port, stopped by its pid.
#include "store/SessionRecorder.h"
#include "store/StoreSchema.h"

#include "tests/store/PostgresServer.h"
#include "tests/store/StoreTestSupport.h"

#include <atomic>
#include <thread>

namespace {

TEST(PostgresStore, TheSchemaItsMigrationAndEveryStatementWorkOnPostgres) {
    QTemporaryDir folder;
    PostgresServer server(folder.path());
    if (::testing::Test::HasFatalFailure()) return;

    // A version-1 store on the server migrates like the file does.
    server.Sql(FileBytes(std::string(STORE_FIXTURES) + "/sessions-v1.sql"));
    {
        SessionStore store(server.Connection());
        ASSERT_TRUE(store.Open()) << store.Reason();
        EXPECT_EQ(store.FoundVersion(), 1);
        const auto candidate = store.FindResumable(0);
        ASSERT_TRUE(candidate);
        EXPECT_EQ(candidate->participant, "P-07");
        const auto old = store.LoadSession(candidate->id);
        ASSERT_TRUE(old);
        EXPECT_EQ(old->events.size(), 13u);
        EXPECT_EQ(std::get<TrialAnswered>(old->events[10].event).matchedHz, 659.2551138257398);
    }

    int64_t now = 1798000000000;
    RecorderOptions options;
    options.clock = [&] { return now += 7; };
    SessionRecorder recorder(server.Connection(), options);
    ASSERT_TRUE(recorder.StoreAvailable()) << recorder.OpenMessage();
    SessionStart start;
    start.participant = "Участник 9";
    start.reportedLatencyMs = 20.25;
    const std::string id = recorder.BeginSession(start);
    recorder.Record(SessionFact{0, "sink_rate_hz", "", 48000.0});
    recorder.Record(SessionFact{0, "sink_rate_hz", "", 96000.0});
    recorder.Record(SweepStarted{0, 0, SweepDirection::Falling});
    recorder.Record(SweepStopped{0, 0, SweepDirection::Rising, SweepEnd::ByKey, 2880000, true, 13000.0});
    recorder.Record(CellsExcluded{0, 42.5, 13000.0, 0x80});
    recorder.Record(TrialPresented{0, 0, 3, 125.0, 0.0015707963267948967, 1421, 52, 100, 9});
    recorder.Record(PipPlayed{});
    recorder.Record(ToneSwitched{0, 0, true});
    recorder.Record(SliderMoved{0, 0, 53, 120});
    recorder.Record(TrialAnswered{0, 0, 0, true, 53, 120, 131.5, 0.0, std::nullopt});
    recorder.Record(ProtocolSaved{0, "/home/lab/П.xls", true, ""});
    recorder.EndSession(2, false);
    ASSERT_TRUE(recorder.Flush());
    SessionLog expected = recorder.Log();
    expected.events.erase(expected.events.begin());  // replaced by the later value
    const auto stored = recorder.LoadSession(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->start, expected.start);
    EXPECT_EQ(stored->events, expected.events);
    EXPECT_EQ(stored->end, expected.end);

    recorder.MarkAbandoned(id);
    ASSERT_TRUE(recorder.Flush());
    EXPECT_EQ(recorder.FindResumable(1000LL * 24 * 3600 * 1000)->participant, "P-07");
}

// Booths started at once on an empty server, or on one of an older schema: every one opens it,
// and the schema is made (or migrated) once.
TEST(PostgresStore, BoothsOpeningAnEmptyOrOldServerAtOnceAllSucceed) {
    QTemporaryDir folder;
    PostgresServer server(folder.path());
    if (::testing::Test::HasFatalFailure()) return;
    server.Sql("CREATE DATABASE old");
    server.Sql(FileBytes(std::string(STORE_FIXTURES) + "/sessions-v1.sql"), "old");
    constexpr int kBooths = 8;
    for (const char* database : {"postgres", "old"}) {
        SCOPED_TRACE(database);
        StoreConnection connection = server.Connection();
        connection.database = database;
        std::atomic<int> waiting{kBooths};
        std::vector<std::string> failures(kBooths);
        std::vector<std::thread> booths;
        for (int i = 0; i < kBooths; ++i) {
            booths.emplace_back([&, i] {
                SessionStore store(connection);
                --waiting;
                while (waiting > 0) std::this_thread::yield();
                if (!store.Open()) failures[i] = store.Reason();
            });
        }
        for (std::thread& t : booths) t.join();
        for (int i = 0; i < kBooths; ++i) EXPECT_EQ(failures[i], "") << "booth " << i;
        EXPECT_EQ(server.Column("SELECT version FROM schema_version", database),
                  std::vector<std::string>{std::to_string(CurrentSchemaVersion())});
    }
}

}  // namespace
