// The leases of sessions that programs hold: which lease keeps another program from offering,
// taking up or giving up a session, and that a program's own lease goes at its normal end.
#include "store/SessionRecorder.h"

#include "tests/store/StoreTestSupport.h"

#include <QSysInfo>

#include <atomic>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

class LeaseTest : public StoreFolder {
protected:
    void TearDown() override {
        if (sleeper > 0) {
            kill(sleeper, SIGKILL);
            waitpid(sleeper, nullptr, 0);
        }
        StoreFolder::TearDown();
    }

    static pid_t Spawn(const char* seconds) {
        pid_t child = 0;
        char* args[] = {const_cast<char*>("sleep"), const_cast<char*>(seconds), nullptr};
        EXPECT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, args, environ), 0);
        return child;
    }

    // An unfinished session with an answer, of participant P-07, started an hour ago.
    std::string OpenSession(SessionRecorder& recorder) {
        SessionStart start;
        start.participant = "P-07";
        start.startedAtMs = UtcNowMs() - 3600 * 1000;
        const std::string id = recorder.BeginSession(start);
        recorder.Record(TrialPresented{0, 0, 5, 125.0, 0.01, 100, 64, 100, 9});
        recorder.Record(TrialAnswered{0, 0, 0, true, 64, 100, 130.0, 0.0, std::nullopt});
        EXPECT_TRUE(recorder.Flush());
        return id;
    }

    pid_t sleeper = 0;
};

// Each holder written into the lease row as another program would leave it; held or not.
TEST_F(LeaseTest, OnlyALiveOtherProgramsFreshLeaseKeepsTheSessionFromOthers) {
    sleeper = Spawn("60");
    const pid_t gone = Spawn("0");
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string here = QSysInfo::machineHostName().toStdString();
    const int64_t minute = 60 * 1000;
    struct Case {
        const char* what;
        std::string host;
        int64_t pid;
        int64_t ageMs;
        bool held;
    };
    const Case cases[] = {
        {"a live program on this host", here, sleeper, minute, true},
        {"a killed program on this host", here, gone, minute, false},
        {"this very program", here, getpid(), minute, false},
        {"a live pid whose heartbeat stopped long ago (a reboot)", here, sleeper, 11 * minute, false},
        {"another host's program, heard from lately", "booth-7", gone, 5 * minute, true},
        {"another host's program, silent for too long", "booth-7", sleeper, 11 * minute, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Path("s.sqlite");
        std::remove(path.c_str());
        std::string id;
        {
            SessionRecorder recorder(SqliteFile(path));
            id = OpenSession(recorder);
        }
        RunSql(path, "INSERT INTO session_leases (session_id, host, pid, heartbeat_at_ms) VALUES ('" + id + "', '" +
                         c.host + "', " + std::to_string(c.pid) + ", " + std::to_string(UtcNowMs() - c.ageMs) + ")");

        SessionRecorder recorder(SqliteFile(path));
        std::optional<ResumeCandidate> held;
        const std::optional<ResumeCandidate> offered = recorder.FindResumable(24 * 60 * minute, "", &held);
        EXPECT_EQ(offered.has_value(), !c.held);
        ASSERT_EQ(held.has_value(), c.held);
        if (held) {
            EXPECT_EQ(held->id, id);
            EXPECT_EQ(held->holder.host, c.host);
            EXPECT_EQ(held->holder.pid, c.pid);
        }

        recorder.MarkAbandoned(id);
        ASSERT_TRUE(recorder.Flush());
        EXPECT_EQ(QueryColumn(path, "SELECT state FROM sessions"),
                  std::vector<std::string>{c.held ? "open" : "abandoned"});

        std::optional<LeaseHolder> heldBy;
        EXPECT_EQ(recorder.ClaimSession(id, &heldBy), !c.held);
        EXPECT_EQ(heldBy.has_value(), c.held);
    }
}

// A program's lease is taken with its session and taken again at a resume; it goes at the
// normal end, and a new study in the same program moves it to the new session.
TEST_F(LeaseTest, AProgramHoldsOnlyItsSessionUnderWayAndNothingAfterItsEnd) {
    const std::string path = Path("s.sqlite");
    const std::string me = std::to_string(getpid());
    std::string first;
    {
        SessionRecorder recorder(SqliteFile(path));
        first = OpenSession(recorder);
        EXPECT_EQ(QueryColumn(path, "SELECT session_id || ' ' || pid FROM session_leases"),
                  std::vector<std::string>{first + " " + me});
        const std::string second = OpenSession(recorder);
        EXPECT_EQ(QueryColumn(path, "SELECT session_id FROM session_leases"), std::vector<std::string>{second});
    }
    EXPECT_EQ(QueryColumn(path, "SELECT COUNT(*) FROM session_leases"), std::vector<std::string>{"0"});

    SessionRecorder recorder(SqliteFile(path));
    const std::optional<SessionLog> log = recorder.LoadSession(first);
    ASSERT_TRUE(log);
    recorder.ContinueSession(*log, "test");
    ASSERT_TRUE(recorder.Flush());
    EXPECT_EQ(QueryColumn(path, "SELECT session_id FROM session_leases"), std::vector<std::string>{first});
}

// The lease is renewed while the study goes on, also with a writer that never catches up (a
// slow disk): a long study must not look like a killed one.
TEST_F(LeaseTest, TheLeaseIsRenewedWhileTheWriterIsNeverIdle) {
    const std::string path = Path("s.sqlite");
    RecorderOptions options;
    options.leaseHeartbeatMs = 100;
    std::atomic<bool> slow{false};
    options.onCommitted = [&slow](uint64_t) {
        if (slow) usleep(2000);  // each write takes twice as long as the study takes to make one
    };
    SessionRecorder recorder(SqliteFile(path), options);
    OpenSession(recorder);
    const int64_t begun = std::stoll(QueryColumn(path, "SELECT heartbeat_at_ms FROM session_leases").at(0));
    slow = true;
    for (int i = 0; i < 600; ++i) {
        recorder.Record(SliderMoved{0, 0, 60 + i % 2, 100});
        usleep(1000);
    }
    ASSERT_TRUE(recorder.Flush());
    slow = false;
    const int64_t renewed = std::stoll(QueryColumn(path, "SELECT heartbeat_at_ms FROM session_leases").at(0));
    EXPECT_GE(renewed - begun, 400) << "renewed " << renewed - begun << " ms after the start";
}

}  // namespace
