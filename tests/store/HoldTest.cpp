// The recorder's writer keeps its hold on the store when something breaks it: this process
// opening and closing the store's file (which releases SQLite's POSIX locks), then another
// program's close deleting the -wal and -shm files as their last user would; or the -wal file
// deleted outright. Every event still reaches the file that other programs read, and the file
// stays intact. And a second connection of this process opening the store (as the pusher does)
// leaves the writer its locks. The other program is the sqlite3 shell: a connection in this
// process would share SQLite's view of the file with the recorder's.
#include "store/SessionRecorder.h"

#include "tests/store/StoreTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

// What the sqlite3 shell prints for one statement on the file, without its last line break.
std::string Shell(const std::string& file, const std::string& sql) {
    const std::string command = "sqlite3 '" + file + "' '" + sql + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "popen failed";
    std::string out;
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    const int status = pclose(pipe);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return status == 0 ? out : "sqlite3 failed: " + out;
}

// What a file dialog's type sniffing did: an open and a close, nothing read.
void OpenAndClose(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
}

ino_t InodeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

class HoldTest : public StoreFolder {
protected:
    std::string Db() const { return Path("s.sqlite"); }
    RecorderOptions Options(std::function<void(uint64_t)> onCommitted = {}) {
        RecorderOptions options;
        options.retryMs = 20;
        options.holdCheckMs = 20;
        options.onCommitted = std::move(onCommitted);
        return options;
    }
    static void Record(SessionRecorder& recorder, int count) {
        for (int i = 0; i < count; ++i) recorder.Record(SliderMoved{0, 0, 60 + i % 20, 100});
    }
    // Every event in the file as another program reads it now, and the file intact.
    void ExpectAllStored(size_t events) {
        EXPECT_EQ(Shell(Db(), "SELECT count(*) FROM trial_events"), std::to_string(events));
        EXPECT_EQ(Shell(Db(), "PRAGMA integrity_check"), "ok");
    }
};

struct Mishap {
    const char* name;
    std::function<void(const std::string& db, uint64_t seq)> afterCommit;  // on the writer thread
};

TEST_F(HoldTest, AHoldBrokenRightAfterACommitIsTakenUpAgainAndNothingIsLost) {
    constexpr uint64_t kAt = 20;
    const Mishap mishaps[] = {
        {"this process opens and closes the files, then another program's close deletes the -wal",
         [](const std::string& db, uint64_t seq) {
             if (seq != kAt) return;
             OpenAndClose(db);
             OpenAndClose(db + "-shm");
             Shell(db, "SELECT count(*) FROM sessions");
         }},
        {"another program checkpoints and deletes the -wal and -shm files",
         [](const std::string& db, uint64_t seq) {
             if (seq != kAt) return;
             Shell(db, "PRAGMA wal_checkpoint(TRUNCATE)");
             ::unlink((db + "-wal").c_str());
             ::unlink((db + "-shm").c_str());
         }},
        {"the -wal file is deleted with the last commit in it",
         [](const std::string& db, uint64_t seq) {
             if (seq == kAt - 1) Shell(db, "PRAGMA wal_checkpoint(TRUNCATE)");
             if (seq != kAt) return;
             ::unlink((db + "-wal").c_str());
             ::unlink((db + "-shm").c_str());
         }},
    };
    for (const Mishap& mishap : mishaps) {
        SCOPED_TRACE(mishap.name);
        std::filesystem::remove(Db());
        {
            const std::string db = Db();
            uint64_t last = 0;  // an event written again does not bring its mishap again
            SessionRecorder recorder(SqliteFile(db), Options([&](uint64_t seq) {
                                         if (seq > last) mishap.afterCommit(db, seq);
                                         last = std::max(last, seq);
                                     }));
            ASSERT_TRUE(recorder.StoreAvailable()) << recorder.OpenMessage();
            recorder.BeginSession(SessionStart{});
            Record(recorder, 40);
            EXPECT_TRUE(recorder.Flush());
            EXPECT_FALSE(recorder.TakeWriteError());
            ExpectAllStored(40);
        }
        ExpectAllStored(40);
    }
}

TEST_F(HoldTest, LocksLostBetweenWritesAreTakenAgainBeforeAnotherProgramCouldDeleteTheWal) {
    SessionRecorder recorder(SqliteFile(Db()), Options());
    ASSERT_TRUE(recorder.StoreAvailable()) << recorder.OpenMessage();
    recorder.BeginSession(SessionStart{});
    Record(recorder, 10);
    ASSERT_TRUE(recorder.Flush());
    const ino_t wal = InodeOf(Db() + "-wal");
    ASSERT_NE(wal, 0u);

    OpenAndClose(Db());
    OpenAndClose(Db() + "-shm");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the idle writer's checks
    EXPECT_EQ(Shell(Db(), "SELECT count(*) FROM trial_events"), "10");
    EXPECT_EQ(InodeOf(Db() + "-wal"), wal) << "another program's close deleted the -wal file";

    Record(recorder, 10);
    EXPECT_TRUE(recorder.Flush());
    ExpectAllStored(20);
}

}  // namespace

namespace {

// The pusher opens the store on a connection of its own while the writer holds it.
TEST_F(HoldTest, OpeningTheStoreAgainInThisProcessLeavesTheWriterItsLocks) {
    RecorderOptions options = Options();
    options.holdCheckMs = 600000;  // no check of the writer's mends what the open broke
    SessionRecorder recorder(SqliteFile(Db()), options);
    ASSERT_TRUE(recorder.StoreAvailable()) << recorder.OpenMessage();
    recorder.BeginSession(SessionStart{});
    Record(recorder, 10);
    ASSERT_TRUE(recorder.Flush());
    const ino_t wal = InodeOf(Db() + "-wal");
    {
        SessionStore other(SqliteFile(Db()));
        ASSERT_TRUE(other.Open(/*quickCheck=*/false)) << other.Reason();
    }
    EXPECT_EQ(Shell(Db(), "SELECT count(*) FROM trial_events"), "10");
    EXPECT_EQ(InodeOf(Db() + "-wal"), wal) << "another program's close deleted the -wal file";
}

}  // namespace
