// A query with no sound server, or with one that never answers, ends with a clear error instead
// of waiting.

#include "platform/wave/SoundServer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Points libpulse at another server for the test's length.
class PulseServerOverride {
public:
    explicit PulseServerOverride(const std::string& server) {
        // The value is copied before setenv runs, because the pointer from getenv need not stay
        // valid once the environment changes.
        if (const char* old = std::getenv("PULSE_SERVER")) m_saved = old;
        setenv("PULSE_SERVER", server.c_str(), 1);
    }
    ~PulseServerOverride() {
        if (m_saved) {
            setenv("PULSE_SERVER", m_saved->c_str(), 1);
        } else {
            unsetenv("PULSE_SERVER");
        }
    }

private:
    // Empty means the variable was not set at all, and the destructor then unsets it; a variable
    // set to an empty string is kept as a string and set again.
    std::optional<std::string> m_saved;
};

struct TimedReport {
    SoundServerReport report;
    double seconds;
};

TimedReport TimedQuery(double timeLimitSeconds) {
    auto start = std::chrono::steady_clock::now();
    SoundServerReport report = QuerySoundServer(timeLimitSeconds);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return {report, took.count()};
}

void ExpectNothingButTheError(const SoundServerReport& report) {
    EXPECT_FALSE(report.answered);
    EXPECT_TRUE(report.serverName.empty());
    EXPECT_TRUE(report.defaultSink.name.empty());
    EXPECT_TRUE(report.streams.empty());
    EXPECT_EQ(FindSoundServerStream(report, 96000, 1, "s16le"), nullptr);
}

TEST(SoundServerQuery, NoServerAtTheSocketIsAnErrorAtOnce) {
    PulseServerOverride server("unix:/nonexistent/sonivex/native");
    // The limit of 5 s is far above the 1 s bound below, so a query that sat out its limit could
    // not pass.
    TimedReport timed = TimedQuery(5.0);
    ExpectNothingButTheError(timed.report);
    EXPECT_EQ(timed.report.error,
              "cannot reach the sound server at unix:/nonexistent/sonivex/native: Connection refused");
    // Refused, not waited out.
    EXPECT_LT(timed.seconds, 1.0);
}

TEST(SoundServerQuery, AServerThatNeverAnswersIsGivenUpAtTheTimeLimit) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::string path = folder.filePath("native").toStdString();
    // Takes connections into its backlog and never says a word.
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The strict comparison leaves at least one zeroed byte after the copied path, and copy writes
    // no terminator itself.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The kernel completes connections to a listening socket without an accept, so the query gets
    // its connection and then waits for a reply.
    ASSERT_EQ(listen(listener, 4), 0);

    PulseServerOverride server("unix:" + path);
    TimedReport timed = TimedQuery(0.3);
    // The listener has to stay open through the query: closed earlier, it would turn the silence
    // into a refused connection and a different error.
    close(listener);
    ExpectNothingButTheError(timed.report);
    EXPECT_EQ(timed.report.error, "the sound server at unix:" + path + " did not answer within 0.3 s");
    EXPECT_GE(timed.seconds, 0.3);
    EXPECT_LT(timed.seconds, 3.0);
}

}  // namespace
