// A lab's PostgreSQL 15 server (started by the test) that any booth pushes to holds what a
// stranger wrote: a session under the id "../../x", an answer outside the grid, a trigger. Every
// command refuses the damaged session by name, writes nothing outside its folder, and refuses a
// server whose tables carry a trigger.
#include "tests/results/CommandRun.h"
#include "tests/store/PostgresServer.h"
#include "tests/store/StudyStore.h"

#include "store/CompanionFiles.h"

#include <QTemporaryDir>

namespace {

using namespace command_run;

class HostileServer : public CommandFolder {
protected:
    QTemporaryDir m_serverFolder;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(HostileServer, DamagedRowsOnTheServerRefuseTheirSessionsAndATriggerRefusesTheServer) {
    ASSERT_TRUE(m_serverFolder.isValid());
    PostgresServer server(m_serverFolder.path());
    if (HasFatalFailure()) return;
    const StoreConnection booth = SqliteFile((m_folder / "booth.sqlite").string());
    int64_t clock = 1798000000000;
    const std::string moved = RecordStudy(booth, StudyPlan{"P-1", 1, StudyPlan::Finished, false, 0, {}}, &clock);
    const std::string outside = RecordStudy(booth, StudyPlan{"P-2", 2, StudyPlan::Finished, false, 0, {}}, &clock);
    const std::string good = RecordStudy(booth, StudyPlan{"P-3", 3, StudyPlan::Finished, false, 0, {}}, &clock);
    const std::string url = server.Url();
    ASSERT_EQ(Sessions("push '" + url + "' --store booth.sqlite").status, 0);

    // One statement, so that the references hold at its end.
    std::string sql = "WITH s AS (UPDATE sessions SET id = '../../x', participant = '' WHERE id = '" + moved + "')";
    for (const char* table :
         {"session_facts", "resumes", "sweeps", "exclusions", "trials", "trial_events", "answers", "protocol_saves"})
        sql += std::string(", ") + table + " AS (UPDATE " + table + " SET session_id = '../../x' WHERE session_id = '" +
               moved + "')";
    server.Sql(sql + " SELECT 1");
    server.Sql("UPDATE answers SET cell = 100000 WHERE session_id = '" + outside +
               "' AND seq = (SELECT MAX(seq) FROM answers WHERE session_id = '" + outside + "')");
    fs::create_directories(m_folder / "a" / "b");

    const Outcome exported = Sessions("export --all -o a/b/out --store '" + url + "'", "timeout -s KILL 60");
    EXPECT_EQ(exported.status, 1) << exported.err;
    EXPECT_TRUE(Contains(exported.err, "session ../../x cannot be read: damaged in the store: its id \"../../x\""))
        << exported.err;
    EXPECT_TRUE(Contains(exported.err, "session " + outside + " cannot be read: damaged in the store: event "))
        << exported.err;
    EXPECT_TRUE(Contains(exported.err, "is an answer for cell 100000, outside the grid")) << exported.err;
    EXPECT_FALSE(fs::exists(m_folder / "a" / "x.csv"));
    std::vector<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(m_folder / "a"))
        if (entry.is_regular_file()) written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"P-3_" + good + kSessionSuffix, "P-3_" + good + kTrialsSuffix,
                                                 "P-3_" + good + kWorkbookSuffix}));
    const Outcome pooled = Sessions("pool -o pooled.csv --store '" + url + "'", "timeout -s KILL 60");
    EXPECT_EQ(pooled.status, 1) << pooled.err;
    EXPECT_TRUE(Contains(pooled.err, "cannot be read: damaged in the store: ")) << pooled.err;

    // A trigger that would drop every answer pushed: the server is refused before any is.
    server.Sql(
        "CREATE FUNCTION drop_answers() RETURNS trigger LANGUAGE plpgsql AS "
        "'BEGIN DELETE FROM answers; RETURN NULL; END'");
    server.Sql("CREATE TRIGGER keep_nothing AFTER INSERT ON answers EXECUTE FUNCTION drop_answers()");
    const Outcome pushed = Sessions("push '" + url + "' --store booth.sqlite --all", "timeout -s KILL 60");
    EXPECT_EQ(pushed.status, 1);
    EXPECT_EQ(OwnLines(pushed.err), std::vector<std::string>{"sonivex-sessions: cannot use the server " + url +
                                                             ": it is damaged: an object the program never makes: "
                                                             "answers: trigger keep_nothing"});
}

}  // namespace
