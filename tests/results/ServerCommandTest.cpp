// sonivex-sessions with a lab's PostgreSQL 15 server that the test starts itself: booths push
// their sessions (twice), the lab pools them from the server as from the booths' stores, and a
// push never leaves half a session, never shows the password and fails cleanly without a server.
#include "store/SessionStore.h"

#include "tests/program/SignalProcess.h"
#include "tests/results/CommandRun.h"
#include "tests/store/PostgresServer.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/store/StudyStore.h"

#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sys/stat.h>

namespace {

using namespace command_run;

const std::string kExample = std::string(RESULTS_TEST_DATA) + "/worked_example.xls";
const char kPassword[] = "lab-pw-7s2Kq9";

class LabServer : public CommandFolder {
protected:
    void SetUp() override {
        CommandFolder::SetUp();
        ASSERT_TRUE(m_serverFolder.isValid());
    }
    // Two booths' stores: finished sessions (one continued after a cut, with the sound path's
    // facts), one unfinished, one given up, and a protocol imported.
    void MakeBooths() {
        int64_t clock = 1798000000000;
        const StoreConnection a = SqliteFile((m_folder / "a.sqlite").string());
        const StoreConnection b = SqliteFile((m_folder / "b.sqlite").string());
        RecordStudy(a, StudyPlan{"A-1", 1, StudyPlan::Finished, false, 1, SoundFacts(1)}, &clock);
        RecordStudy(a, StudyPlan{"A-2", 2, StudyPlan::Finished, true, 0, SoundFacts(2)}, &clock);
        RecordStudy(a, StudyPlan{"A-3", 3, StudyPlan::Unfinished, false, 0, {}}, &clock);
        RecordStudy(b, StudyPlan{"B-1", 4, StudyPlan::Finished, false, 0, SoundFacts(3)}, &clock);
        RecordStudy(b, StudyPlan{"B-2", 5, StudyPlan::Abandoned, false, 0, {}}, &clock);
        fs::copy_file(kExample, m_folder / "A-0.xls");
        ASSERT_EQ(Sessions("import --store a.sqlite A-0.xls").status, 0);
    }
    QTemporaryDir m_serverFolder;
};

TEST_F(LabServer, TwoBoothsPushedTwicePoolFromTheServerAsFromTheirStores) {
    PostgresServer server(m_serverFolder.path(), kPassword);
    if (HasFatalFailure()) return;
    MakeBooths();
    const std::string url = server.Url();
    const std::string password = std::string("PGPASSWORD=") + kPassword;

    Outcome run = Sessions("push '" + url + "' --store a.sqlite", password);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, url + ": 3 sessions stored, 0 replaced by a newer state, 0 there already, 0 not pushed\n");
    run = Sessions("push '" + url + "' --store b.sqlite", password);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, url + ": 1 sessions stored, 0 replaced by a newer state, 0 there already, 0 not pushed\n");
    const std::string counts =
        "SELECT (SELECT COUNT(*) FROM sessions) || ' ' || (SELECT COUNT(*) FROM answers) || ' ' "
        "|| (SELECT COUNT(*) FROM trial_events) || ' ' || (SELECT COUNT(*) FROM imported_cells)";
    const std::vector<std::string> once = server.Column(counts);

    // Again, the second booth with its password in a pgpass file: nothing is stored twice.
    run = Sessions("push '" + url + "' --store a.sqlite", password);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, url + ": 0 sessions stored, 0 replaced by a newer state, 3 there already, 0 not pushed\n");
    const fs::path pgpass = m_folder / "pgpass";
    Write(pgpass, std::string("*:*:*:sonivex:") + kPassword + "\n");
    chmod(pgpass.c_str(), 0600);
    run = Sessions("push '" + url + "' --store b.sqlite", "PGPASSFILE='" + pgpass.string() + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, url + ": 0 sessions stored, 0 replaced by a newer state, 1 there already, 0 not pushed\n");
    EXPECT_EQ(server.Column(counts), once);
    EXPECT_EQ(server.Column("SELECT COUNT(*) FROM sessions"), std::vector<std::string>{"4"});

    run = Sessions("pool --store '" + url + "' -o from-server.csv", password);
    ASSERT_EQ(run.status, 0) << run.err;
    run = Sessions("pool --store a.sqlite --store b.sqlite -o from-stores.csv");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> fromServer = SortedLines(Read(m_folder / "from-server.csv"));
    EXPECT_EQ(fromServer.size(), 1u + 4u * 64u);
    EXPECT_TRUE(fromServer == SortedLines(Read(m_folder / "from-stores.csv")));
    // Pooled from the booths and the server at once, every participant is taken once.
    run = Sessions("pool --store a.sqlite --store '" + url + "' -o both.csv", password);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(SortedLines(Read(m_folder / "both.csv")) == fromServer);
    EXPECT_NE(run.err.find("3 sessions were in more than one store, taken once"), std::string::npos) << run.err;

    // A wrong password is refused by the server, and shown nowhere.
    run = Sessions("push '" + url + "' --store a.sqlite", "PGPASSWORD=wrong-pw-31337");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("password authentication failed for user \"sonivex\""), std::string::npos) << run.err;
    EXPECT_EQ((run.out + run.err).find("wrong-pw-31337"), std::string::npos) << run.err;
    EXPECT_EQ((run.out + run.err).find(kPassword), std::string::npos);
}

TEST_F(LabServer, APushToAServerThatIsNotThereFailsCleanlyAndRecordsNothing) {
    MakeBooths();
    const std::string url = "postgresql://sonivex@" + QUrl::toPercentEncoding(m_serverFolder.path()).toStdString() +
                            "/postgres";  // a folder with no server's socket
    Outcome run = Sessions("push '" + url + "' --store a.sqlite");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        OwnLines(run.err),
        std::vector<std::string>{"sonivex-sessions: cannot use the server " + url +
                                 ": connection to server on socket \"" + m_serverFolder.path().toStdString() +
                                 "/.s.PGSQL.5432\" failed: No such file or directory; Is the server running locally "
                                 "and accepting connections on that socket?"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(QueryColumn((m_folder / "a.sqlite").string(), "SELECT COUNT(*) FROM pushes"),
              std::vector<std::string>{"0"});
    run = Sessions("pool --store '" + url + "' -o pooled.csv");
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(fs::exists(m_folder / "pooled.csv"));
}

TEST_F(LabServer, AnInterruptedPushLeavesNoHalfSessionAndTheNextOneSendsTheRest) {
    PostgresServer server(m_serverFolder.path());
    if (HasFatalFailure()) return;
    const StoreConnection booth = SqliteFile((m_folder / "booth.sqlite").string());
    int64_t clock = 1798000000000;
    constexpr int kSessions = 40;
    for (int i = 0; i < kSessions; ++i)
        RecordStudy(booth, StudyPlan{"P-" + std::to_string(i), i + 1, StudyPlan::Finished, false, 0, {}}, &clock);

    QProcess push;
    push.setWorkingDirectory(QString::fromStdString(m_folder.string()));
    push.start(SONIVEX_SESSIONS, {"push", QString::fromStdString(server.Url()), "--store", "booth.sqlite"});
    ASSERT_TRUE(push.waitForStarted());
    // Killed as soon as the server holds a session: one, or a few, of forty.
    const auto held = [&] {
        return server.Column("SELECT to_regclass('public.sessions') IS NOT NULL").front() == "t" &&
               server.Column("SELECT COUNT(*) FROM sessions").front() != "0";
    };
    while (push.state() == QProcess::Running && !held()) {}
    SignalProcess(push, SIGKILL);
    push.waitForFinished();

    SessionStore lab(server.Connection()), local(booth);
    ASSERT_TRUE(lab.Open()) << lab.Reason();
    ASSERT_TRUE(local.Open());
    const auto there = *lab.ListSessions();
    ASSERT_GE(there.size(), 1u);
    EXPECT_LT(there.size(), size_t(kSessions));  // the push was cut short
    for (const SessionSummary& s : there) EXPECT_EQ(*lab.LoadSession(s.id), *local.LoadSession(s.id)) << s.id;

    const Outcome again = Sessions("push '" + server.Url() + "' --store booth.sqlite");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, server.Url() + ": " + std::to_string(kSessions - there.size()) +
                             " sessions stored, 0 replaced by a newer state, " + std::to_string(there.size()) +
                             " there already, 0 not pushed\n");
    EXPECT_EQ(lab.ListSessions()->size(), size_t(kSessions));
}

}  // namespace
