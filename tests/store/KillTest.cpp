// kill -9 while events are written as fast as they come: the store stays sound and holds every
// event that was reported committed.
#include "store/SessionStore.h"

#include "tests/store/StoreTestSupport.h"

#include <csignal>
#include <random>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// A program has to declare this itself; posix_spawn is given it so that the child runs in this
// process's environment.
extern char** environ;

namespace {

class KillTest : public StoreFolder {};

TEST_F(KillTest, EveryAcknowledgedEventSurvivesAKillAtARandomMoment) {
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::string path = Path(std::string("k").append(std::to_string(round)).append(".sqlite").c_str());
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        // The child inherits the write end under the same number, as pipe() sets no close-on-exec
        // flag, so the number can travel as a text argument.
        const std::string fd = std::to_string(pipeFds[1]);
        char* args[] = {const_cast<char*>(STORE_KILL_CHILD), const_cast<char*>(path.c_str()),
                        const_cast<char*>(fd.c_str()), nullptr};
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, STORE_KILL_CHILD, nullptr, nullptr, args, environ), 0);
        // If this process kept its write end, the read after the kill would wait for ever instead
        // of meeting the end of the pipe.
        close(pipeFds[1]);

        // Read acknowledgements until a random count, then kill mid-stream.
        const size_t killAfter = std::uniform_int_distribution<size_t>(200, 4000)(random);
        // Takes the numbers read before the kill and those left in the pipe after it: both were
        // reported as committed.
        std::vector<uint64_t> acked;
        uint64_t seq = 0;
        // Also ends when the child quits early; the wait status below then tells how.
        while (acked.size() < killAfter && read(pipeFds[0], &seq, sizeof seq) == static_cast<ssize_t>(sizeof seq)) {
            acked.push_back(seq);
        }
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with " << WEXITSTATUS(status);
        while (read(pipeFds[0], &seq, sizeof seq) == static_cast<ssize_t>(sizeof seq)) acked.push_back(seq);
        close(pipeFds[0]);
        ASSERT_GE(acked.size(), killAfter);

        EXPECT_EQ(QueryColumn(path, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        // The four tables share one run of numbers. UNION ALL keeps duplicates, so an event stored
        // twice makes this list longer than the set built from it.
        const auto stored = QueryColumn(path,
                                        "SELECT seq FROM trials UNION ALL SELECT seq FROM trial_events UNION ALL "
                                        "SELECT seq FROM answers UNION ALL SELECT seq FROM protocol_saves ORDER BY 1");
        std::set<uint64_t> storedSeqs;
        for (const std::string& s : stored) storedSeqs.insert(std::stoull(s));
        // Committed in order: the store holds 1..n without a gap, n at least the last acknowledged.
        EXPECT_EQ(storedSeqs.size(), stored.size());
        ASSERT_FALSE(storedSeqs.empty());
        EXPECT_EQ(*storedSeqs.begin(), 1u);
        // Distinct numbers from 1 have their count as the largest only without a gap: 1, 2, 4 has
        // largest 4 but count 3.
        EXPECT_EQ(*storedSeqs.rbegin(), storedSeqs.size());
        for (uint64_t a : acked) ASSERT_TRUE(storedSeqs.count(a)) << "acknowledged event " << a << " lost";

        SessionStore store(SqliteFile(path));
        EXPECT_TRUE(store.Open()) << store.Reason();
    }
}

}  // namespace
