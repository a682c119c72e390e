// sonivex-sessions on a store whose rows a stranger wrote: every value read back is outside input.
// A valid store is recorded through the program's own code, then one session's rows are altered
// with SQL; the damaged session is refused by name with the reason, and the others are exported.
// Each command runs under `timeout -s KILL` (a replay of 9e18 draws ignores SIGTERM), so that a
// hang shows as a failure, not as a test that never ends.
#include "store/CompanionFiles.h"

#include "tests/results/CommandRun.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/store/StudyStore.h"

namespace {

using namespace command_run;

class HostileStore : public CommandFolder {
protected:
    // Two finished sessions; the first is the one the cases damage.
    void MakeStore() {
        int64_t clock = 1798000000000;
        const StoreConnection store = SqliteFile(Store());
        m_damaged = RecordStudy(store, StudyPlan{"P-1", 11, StudyPlan::Finished, false, 0, {}}, &clock);
        m_good = RecordStudy(store, StudyPlan{"P-2", 12, StudyPlan::Finished, false, 0, {}}, &clock);
    }
    std::string Store() const { return (m_folder / "store.sqlite").string(); }
    Outcome Run(const std::string& arguments) {
        return Sessions(arguments + " --store store.sqlite", "timeout -s KILL 20");
    }
    // `sql` with every %1 as the damaged session's id.
    std::string ForDamaged(std::string sql) const {
        for (size_t at; (at = sql.find("%1")) != std::string::npos;) sql.replace(at, 2, m_damaged);
        return sql;
    }
    std::string m_damaged, m_good;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(HostileStore, AnIdOutsideItsDomainNeverPutsAFileOutsideTheFolder) {
    MakeStore();
    // The whole session under the id "../../x" and without a participant code, as a lab server
    // any booth pushes to could hold it.
    std::string sql;
    for (const char* table : {"session_facts", "resumes", "sweeps", "exclusions", "trials", "trial_events", "answers",
                              "protocol_saves", "pushes"})
        sql += std::string("UPDATE ") + table + " SET session_id = '../../x' WHERE session_id = '%1';\n";
    sql += "UPDATE sessions SET id = '../../x', participant = '' WHERE id = '%1'";
    RunSql(Store(), ForDamaged(sql));
    fs::create_directories(m_folder / "a" / "b");

    const Outcome run = Run("export --all -o a/b/out");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Contains(run.err,
                         "session ../../x cannot be read: damaged in the store: its id \"../../x\" is not one "
                         "this program writes"))
        << run.err;
    for (const fs::path& escaped : {m_folder / "a" / "x.csv", m_folder / "a" / "b" / "x.csv"})
        EXPECT_FALSE(fs::exists(escaped)) << escaped;
    std::vector<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(m_folder / "a")) written.push_back(entry.path().string());
    std::sort(written.begin(), written.end());
    const std::string out = (m_folder / "a" / "b" / "out").string();
    EXPECT_EQ(written, (std::vector<std::string>{
                           (m_folder / "a" / "b").string(), out, out + "/P-2_" + m_good + kSessionSuffix,
                           out + "/P-2_" + m_good + kTrialsSuffix, out + "/P-2_" + m_good + kWorkbookSuffix}));
}

TEST_F(HostileStore, AValueOutsideItsDomainRefusesThatSessionInEveryCommand) {
    struct Case {
        const char* damage;
        const char* sql;
        const char* reason;  // after "damaged in the store: "
    };
    const char* const lastAnswer =
        " WHERE session_id = '%1' AND seq = (SELECT MAX(seq) FROM answers WHERE session_id = '%1')";
    const char* const lastTrial =
        " WHERE session_id = '%1' AND seq = (SELECT MAX(seq) FROM trials WHERE session_id = '%1')";
    const Case cases[] = {
        {"an answer's cell far above the grid", "UPDATE answers SET cell = 100000", "an answer for cell 100000"},
        {"an answer's cell below it", "UPDATE answers SET cell = -7", "an answer for cell -7"},
        // Cut down to an int, it would be cell 5.
        {"an answer's cell beyond an int", "UPDATE answers SET cell = 4294967301", "an answer for cell -2147483648"},
        {"an answer's cell as text", "UPDATE answers SET cell = 'x'", "an answer for cell -2147483648"},
        {"a trial's cell", "UPDATE trials SET cell = 4000", "a trial of cell 4000"},
        {"a trial's draws", "UPDATE trials SET draws = 9000000000000000000", "a trial after more than 1000000 draws"},
        {"a trial's draws negative", "UPDATE trials SET draws = -1", "a trial after more than 1000000 draws"},
        {"the start's draws", "UPDATE sessions SET start_draws = 9000000000000000000 WHERE id = '%1'",
         "it claims more than 1000000 draws at its start"},
        {"the start's draws negative", "UPDATE sessions SET start_draws = -5 WHERE id = '%1'",
         "it claims more than 1000000 draws at its start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        fs::remove(Store());
        fs::remove_all(m_folder / "out");
        MakeStore();
        std::string sql = c.sql;
        if (sql.rfind("UPDATE answers", 0) == 0) sql += lastAnswer;
        if (sql.rfind("UPDATE trials", 0) == 0) sql += lastTrial;
        RunSql(Store(), ForDamaged(sql));
        const std::string named = "session " + m_damaged + " cannot be read: damaged in the store: ";

        const Outcome exported = Run("export --all -o out");
        EXPECT_EQ(exported.status, 1) << exported.err;
        EXPECT_TRUE(Contains(exported.err, named)) << exported.err;
        EXPECT_TRUE(Contains(exported.err, c.reason)) << exported.err;
        EXPECT_TRUE(fs::exists(m_folder / "out" / ("P-2_" + m_good + kTrialsSuffix)));
        EXPECT_FALSE(fs::exists(m_folder / "out" / ("P-1_" + m_damaged + kTrialsSuffix)));
        // The pooled table and the report refuse rather than leave a participant out unsaid.
        for (const char* command : {"pool -o pooled.csv", "report -o report.html"}) {
            const Outcome run = Run(command);
            EXPECT_EQ(run.status, 1) << command << ": " << run.err;
            EXPECT_TRUE(Contains(run.err, named)) << command << ": " << run.err;
        }
        const Outcome other = Run("report --session " + m_good + " -o one.html");
        EXPECT_EQ(other.status, 0) << other.err;
    }
}

}  // namespace
