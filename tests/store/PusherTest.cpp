// The background pusher: a server that is not there, one that never answers, and a real one.
// Whatever the server does, the calls return at once and the round ends with its outcome.
#include "store/SessionPush.h"
#include "store/SessionPusher.h"
#include "store/StoreLocation.h"

#include "tests/store/PostgresServer.h"
#include "tests/store/SilentServer.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/store/StudyStore.h"

#include <atomic>

namespace {

// A booth's store: two finished sessions, one unfinished, one protocol imported.
struct Booth {
    explicit Booth(const std::string& path) : connection(SqliteFile(path)) {
        int64_t clock = 1798000000000;
        finished.push_back(
            RecordStudy(connection, StudyPlan{"P-1", 1, StudyPlan::Finished, false, 0, SoundFacts(1)}, &clock));
        finished.push_back(RecordStudy(connection, StudyPlan{"P-2", 2, StudyPlan::Finished, true, 3, {}}, &clock));
        unfinished = RecordStudy(connection, StudyPlan{"P-3", 3, StudyPlan::Unfinished, false, 0, {}}, &clock);
        SessionStore store(connection);
        EXPECT_TRUE(store.Open());
        ImportedProtocol p;
        p.sessionId = "protocol-00000000000000aa";
        p.sha256 = std::string(62, '0') + "aa";
        p.participant = "old";
        p.carrierHz.fill(1000.0);
        p.widthMs.fill(1.0);
        std::string existing;
        EXPECT_EQ(store.WriteImported(p, true, &existing), WriteOutcome::Stored);
        imported = p.sessionId;
    }
    size_t Unpushed(const std::string& target) {
        SessionStore store(connection);
        EXPECT_TRUE(store.Open());
        return store.UnpushedSessions(target, CompleteStates())->size();
    }
    StoreConnection connection;
    std::vector<std::string> finished;
    std::string unfinished, imported;
};

TEST(SessionPusher, AServerThatIsNotThereOrAUrlWithAPasswordFailsCleanly) {
    QTemporaryDir folder;
    Booth booth(folder.filePath("booth.sqlite").toStdString());
    const std::string nowhere = SocketFolderUrl(folder.path());  // no server's socket in it
    std::vector<PushOutcome> told;
    std::mutex mutex;
    PusherOptions options;
    options.onDone = [&](const PushOutcome& o) {
        std::lock_guard lock(mutex);
        told.push_back(o);
    };
    {
        SessionPusher pusher(booth.connection, nowhere, options);
        pusher.PushUnsent();
        ASSERT_TRUE(pusher.WaitIdle(30000));
        const PusherStatus status = pusher.Status();
        ASSERT_TRUE(status.last);
        EXPECT_FALSE(status.last->ok);
        EXPECT_EQ(status.last->failed, 3);
        EXPECT_EQ(status.last->message.rfind("cannot push to " + nowhere + ": connection to server on socket", 0), 0u)
            << status.last->message;
        EXPECT_EQ(status.roundsDone, 1);
    }
    EXPECT_EQ(booth.Unpushed(nowhere), 3u);  // all still to send
    {
        SessionPusher pusher(booth.connection, "postgresql://ann:pw-secret@lab/study", options);
        pusher.Push({booth.finished[0]});
        ASSERT_TRUE(pusher.WaitIdle(30000));
        EXPECT_EQ(pusher.Status().last->message.find("pw-secret"), std::string::npos);
        EXPECT_NE(pusher.Status().last->message.find("holds a password"), std::string::npos);
    }
    std::lock_guard lock(mutex);
    EXPECT_EQ(told.size(), 2u);
}

TEST(SessionPusher, AServerThatNeverAnswersHoldsUpNothingAndTheRoundEndsAtItsTimeLimit) {
    QTemporaryDir folder;
    Booth booth(folder.filePath("booth.sqlite").toStdString());
    const SilentServer silent(folder.path());
    if (HasFailure()) return;

    PusherOptions options;
    options.timeLimitMs = 2000;
    SessionPusher pusher(booth.connection, SocketFolderUrl(folder.path()), options);
    pusher.PushUnsent();
    EXPECT_TRUE(pusher.Status().busy);  // the call has returned; the round goes on without the caller
    ASSERT_TRUE(pusher.WaitIdle(60000));
    const PushOutcome outcome = *pusher.Status().last;
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.failed, 3);
    EXPECT_NE(outcome.message.find("timeout expired"), std::string::npos) << outcome.message;
}

TEST(SessionPusher, ARoundSendsTheUnsentSessionsToARealServerOnce) {
    QTemporaryDir folder;
    PostgresServer server(folder.path());
    if (::testing::Test::HasFatalFailure()) return;
    Booth booth(folder.filePath("booth.sqlite").toStdString());
    const std::string url = server.Url();
    SessionPusher pusher(booth.connection, url);

    pusher.PushUnsent();
    ASSERT_TRUE(pusher.WaitIdle(60000));
    PushOutcome outcome = *pusher.Status().last;
    EXPECT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(outcome.stored, 3);
    EXPECT_EQ(outcome.message, "3 stored, 0 there already, 0 not pushed to " + url);
    SessionStore lab(server.Connection());
    ASSERT_TRUE(lab.Open()) << lab.Reason();
    SessionStore local(booth.connection);
    ASSERT_TRUE(local.Open());
    for (const std::string& id : booth.finished) EXPECT_EQ(*lab.LoadSession(id), *local.LoadSession(id));
    EXPECT_EQ(*lab.LoadImported(booth.imported), *local.LoadImported(booth.imported));
    EXPECT_FALSE(lab.LoadSession(booth.unfinished));

    // Nothing is left to send; a session named is sent whatever its state, once the store has
    // taken every write of it.
    pusher.PushUnsent();
    ASSERT_TRUE(pusher.WaitIdle(60000));
    EXPECT_EQ(pusher.Status().last->message, "nothing to push to " + url);
    pusher.Push({booth.unfinished}, [] { return false; });
    ASSERT_TRUE(pusher.WaitIdle(60000));
    outcome = *pusher.Status().last;
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_NE(outcome.message.find("has not taken every write"), std::string::npos) << outcome.message;
    EXPECT_FALSE(lab.LoadSession(booth.unfinished));
    pusher.Push({booth.unfinished});
    ASSERT_TRUE(pusher.WaitIdle(60000));
    outcome = *pusher.Status().last;
    EXPECT_EQ(outcome.stored, 1) << outcome.message;
    EXPECT_EQ(outcome.failed, 0) << outcome.message;
    EXPECT_EQ(*lab.LoadSession(booth.unfinished), *local.LoadSession(booth.unfinished));
    EXPECT_EQ(server.Column("SELECT COUNT(*) FROM sessions"), std::vector<std::string>{"4"});
}

}  // namespace
