// Pushes that meet each other or a server that goes away: ten booths pushing the same sessions at
// once, and a server killed in the middle of a push, on a PostgreSQL 15 server the test starts.
#include "store/SessionStore.h"

#include "tests/results/CommandRun.h"
#include "tests/store/PostgresServer.h"
#include "tests/store/StudyStore.h"

#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

using namespace command_run;

const std::string kExample = std::string(RESULTS_TEST_DATA) + "/worked_example.xls";

class ServerPush : public CommandFolder {
protected:
    void SetUp() override {
        CommandFolder::SetUp();
        ASSERT_TRUE(m_serverFolder.isValid());
    }
    void RecordBooth(const std::string& file, int sessions) {
        const StoreConnection booth = SqliteFile((m_folder / file).string());
        int64_t clock = 1798000000000;
        for (int i = 0; i < sessions; ++i)
            RecordStudy(booth, StudyPlan{"P-" + std::to_string(i), i + 1, StudyPlan::Finished, false, 0, {}}, &clock);
    }
    std::unique_ptr<QProcess> StartPush(const std::string& url, const std::string& store) {
        auto push = std::make_unique<QProcess>();
        push->setWorkingDirectory(QString::fromStdString(m_folder.string()));
        push->start(SONIVEX_SESSIONS, {"push", QString::fromStdString(url), "--store", QString::fromStdString(store)});
        EXPECT_TRUE(push->waitForStarted());
        return push;
    }
    QTemporaryDir m_serverFolder;
};

// Each booth holds the same sessions (a copy of one store), a protocol imported among them: the
// first to push a session stores it, the others find it there already, none fails on its key.
TEST_F(ServerPush, TenBoothsPushingTheSameSessionsAtOnceAllSucceed) {
    PostgresServer server(m_serverFolder.path());
    if (HasFatalFailure()) return;
    constexpr int kBooths = 10, kRecorded = 5, kSessions = kRecorded + 1;
    RecordBooth("booth.sqlite", kRecorded);
    fs::copy_file(kExample, m_folder / "P-x.xls");
    ASSERT_EQ(Sessions("import --store booth.sqlite P-x.xls").status, 0);
    for (int b = 0; b < kBooths; ++b)
        fs::copy_file(m_folder / "booth.sqlite", m_folder / ("booth" + std::to_string(b) + ".sqlite"));

    std::vector<std::unique_ptr<QProcess>> pushes;
    for (int b = 0; b < kBooths; ++b)
        pushes.push_back(StartPush(server.Url(), "booth" + std::to_string(b) + ".sqlite"));
    int stored = 0, already = 0;
    for (auto& push : pushes) {
        ASSERT_TRUE(push->waitForFinished(120000));
        const std::string out = push->readAllStandardOutput().toStdString();
        const std::string err = push->readAllStandardError().toStdString();
        EXPECT_EQ(push->exitCode(), 0) << err;
        EXPECT_EQ(OwnLines(err), std::vector<std::string>{}) << err;
        const size_t summary = out.rfind(": ");
        int s = -1, a = -1;
        ASSERT_EQ(
            std::sscanf(out.c_str() + (summary == std::string::npos ? 0 : summary),
                        ": %d sessions stored, 0 replaced by a newer state, %d there already, 0 not pushed", &s, &a),
            2)
            << out;
        stored += s;
        already += a;
    }
    EXPECT_EQ(stored, kSessions);
    EXPECT_EQ(already, (kBooths - 1) * kSessions);
    EXPECT_EQ(server.Column("SELECT COUNT(*) FROM sessions"), std::vector<std::string>{std::to_string(kSessions)});
}

// The sessions after the one under way when the server went cannot go either: one line says
// so with the server's words, rather than a line (and the driver's warnings) for each of them.
TEST_F(ServerPush, AServerKilledMidPushIsSaidInOneLineWithTheReason) {
    PostgresServer server(m_serverFolder.path());
    if (HasFatalFailure()) return;
    constexpr int kSessions = 40;
    RecordBooth("booth.sqlite", kSessions);
    const auto push = StartPush(server.Url(), "booth.sqlite");
    const auto held = [&] {
        return server.Column("SELECT to_regclass('public.sessions') IS NOT NULL").front() == "t" &&
               server.Column("SELECT COUNT(*) FROM sessions").front() != "0";
    };
    while (push->state() == QProcess::Running && !held()) {}
    server.KillNow();
    ASSERT_TRUE(push->waitForFinished(60000));
    const std::string err = push->readAllStandardError().toStdString();
    const std::string out = push->readAllStandardOutput().toStdString();
    EXPECT_EQ(push->exitCode(), 1) << err;
    const std::vector<std::string> lines = Lines(err);
    ASSERT_EQ(lines.size(), 1u) << err;
    const std::string start = "sonivex-sessions: lost the server " + server.Url() + ": ";
    ASSERT_EQ(lines.front().rfind(start, 0), 0u) << lines.front();
    const size_t left = lines.front().rfind("; ");
    ASSERT_NE(left, std::string::npos) << lines.front();
    EXPECT_GT(left, start.size()) << "no reason: " << lines.front();  // the server's words before the count
    int notPushed = -1;
    ASSERT_EQ(std::sscanf(lines.front().c_str() + left, "; %d sessions not pushed", &notPushed), 1) << lines.front();
    EXPECT_NE(out.find(" " + std::to_string(notPushed) + " not pushed\n"), std::string::npos) << out;
}

}  // namespace
