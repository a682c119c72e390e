// sonivex-sessions on session stores: protocols imported, and list, export, pool and report of
// sessions the study recorded, finished, unfinished, given up and continued.
#include "results/StoreResults.h"
#include "store/CompanionFiles.h"
#include "store/SessionStore.h"

#include "tests/results/CommandRun.h"
#include "tests/store/StudyStore.h"

#include <QDateTime>

#include <algorithm>
#include <functional>

namespace {

using namespace command_run;

const std::string kExample = std::string(RESULTS_TEST_DATA) + "/worked_example.xls";

using StoreCommand = CommandFolder;

// Every protocol file of a folder, sorted, quoted for the shell.
std::string FilesOf(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    std::string list;
    for (const std::string& f : files) list += " '" + f + "'";
    return list;
}

std::vector<std::vector<std::string>> Table(const std::string& tsv) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : Lines(tsv)) {
        std::vector<std::string> fields;
        for (size_t start = 0;;) {
            const size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        rows.push_back(fields);
    }
    return rows;
}

TEST_F(StoreCommand, ImportedProtocolsPoolExactlyAsTheirFilesAndEachFileIsStoredOnce) {
    // Made-up participants written by the program's own protocol code (early stops and one saved
    // before the range test among them), the worked example, and a Cyrillic file name.
    const fs::path protocols = m_folder / "protocols";
    fs::create_directories(protocols);
    ASSERT_EQ(std::system(("'" RESULTS_MAKE_PROTOCOLS "' 100 7 '" + protocols.string() + "'").c_str()), 0);
    fs::copy_file(kExample, protocols / "Пример.xls");
    const std::string files = FilesOf(protocols);

    // Into the default store, which the import makes.
    const Outcome imported = Sessions("import" + files);
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "101 protocols imported into " + DefaultStore() + ", 0 there already\n");
    ASSERT_EQ(Sessions("pool -o from-files.csv" + files).status, 0);
    const Outcome pooled = Sessions("pool -o from-store.csv");
    ASSERT_EQ(pooled.status, 0) << pooled.err;
    // The same rows: the store orders its sessions by their date, the files come as named.
    const std::vector<std::string> fromStore = SortedLines(Read(m_folder / "from-store.csv"));
    EXPECT_EQ(fromStore.size(), 1u + 101u * 64u);
    EXPECT_TRUE(fromStore == SortedLines(Read(m_folder / "from-files.csv")));

    const auto listed = Table(Sessions("list").out);
    ASSERT_EQ(listed.size(), 102u);
    const auto example = std::find_if(listed.begin(), listed.end(), [](const auto& row) { return row[1] == "Пример"; });
    ASSERT_NE(example, listed.end());
    EXPECT_EQ(*example, (std::vector<std::string>{(*example)[0], "Пример", "2011-05-17", "imported", "56",
                                                  (protocols / "Пример.xls").string()}));

    // Again, with a copy under another name: nothing stored twice.
    fs::copy_file(kExample, m_folder / "copy.xls");
    const Outcome again = Sessions("import" + files + " copy.xls");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "0 protocols imported into " + DefaultStore() + ", 101 there already\n");
    EXPECT_NE(again.err.find("copy.xls: the same protocol as " + (protocols / "Пример.xls").string() + ", taken once"),
              std::string::npos)
        << again.err;
    EXPECT_EQ(Table(Sessions("list").out).size(), 102u);

    // One participant at a glance, by the start of the id.
    const Outcome one = Sessions("report --session " + (*example)[0].substr(0, 14) + " -o one.html");
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_NE(Read(m_folder / "one.html").find("<title>Sonivex results: participant Пример</title>"),
              std::string::npos);
}

TEST_F(StoreCommand, ImportRefusesEachDamageWithItsLineAndStoresNothingOfTheBatch) {
    const std::string example = Read(kExample);
    fs::copy_file(kExample, m_folder / "first.xls");
    ASSERT_EQ(Sessions("import first.xls").status, 0);
    // Another participant's good file goes in the same batch as each damaged one.
    std::string other = example;
    other.replace(other.find("131.20"), 6, "131.21");
    Write(m_folder / "good.xls", other);
    struct Case {
        const char* damage;
        std::function<void(std::string&)> edit;
        const char* line;  // the message, from the line on
    };
    const auto replace = [](const std::string& from, const std::string& to) {
        return [from, to](std::string& bytes) { bytes.replace(bytes.find(from), from.size(), to); };
    };
    const Case cases[] = {
        {"a line short", [](std::string& b) { b.resize(b.rfind('\n', b.size() - 2) + 1); },
         "line 32: missing: the file ends after line 31; a protocol has 32 lines"},
        {"a broken number", replace("497.31", "497.3l"),
         "line 12: value 3 (500 Hz): expected a matched frequency with two decimals, 0.00 or -100000.00, found "
         "\"497.3l\""},
        {"a label out of place", replace("\n6.283\t0.00", "\n6.238\t0.00"),
         "line 13: the row label: expected 6.283 (width 2 of line 7), found \"6.238\""},
        {"semitones unlike the hertz", replace("\t-0.09\t", "\t-0.19\t"),
         "line 25: value 3 (500 Hz): expected -0.09 semitones from 497.31 Hz in line 12, found \"-0.19\""},
    };
    for (const Case& c : cases) {
        std::string bytes = example;
        c.edit(bytes);
        Write(m_folder / "damaged.xls", bytes);
        const Outcome run = Sessions("import good.xls damaged.xls");
        EXPECT_EQ(run.status, 1) << c.damage;
        EXPECT_EQ(OwnLines(run.err),
                  (std::vector<std::string>{"sonivex-sessions: damaged.xls: " + std::string(c.line),
                                            "sonivex-sessions: nothing imported: 1 of 2 files refused; correct them or "
                                            "leave them out, and import again"}))
            << c.damage;
        EXPECT_EQ(Table(Sessions("list").out).size(), 2u) << c.damage;  // the header and first.xls
    }
}

// A store of every kind of session: finished (one continued after a cut, with the sound path's
// facts), unfinished, given up, and a protocol imported.
class StoreOfEveryKind : public CommandFolder {
protected:
    void SetUp() override {
        CommandFolder::SetUp();
        m_store = (m_folder / "booth.sqlite").string();
        int64_t clock = 1798000000000;
        StudyPlan plan;
        plan.participant = "P-01";
        plan.seed = 3;
        plan.resumed = true;
        plan.underruns = 2;
        plan.facts = SoundFacts(1);
        m_finished = RecordStudy(SqliteFile(m_store), plan, &clock);
        plan = StudyPlan{"P-02", 4, StudyPlan::Unfinished, false, 0, {}};
        m_unfinished = RecordStudy(SqliteFile(m_store), plan, &clock);
        plan = StudyPlan{"P-03", 5, StudyPlan::Abandoned, false, 0, {}};
        m_abandoned = RecordStudy(SqliteFile(m_store), plan, &clock);
        fs::copy_file(kExample, m_folder / "P-04.xls");
        ASSERT_EQ(Sessions("import --store booth.sqlite P-04.xls").status, 0);
    }
    SessionLog Load(const std::string& id) {
        SessionStore store(SqliteFile(m_store));
        EXPECT_TRUE(store.OpenToRead()) << store.Reason();
        return store.LoadSession(id).value_or(SessionLog{});
    }
    std::string m_store, m_finished, m_unfinished, m_abandoned;
};

TEST_F(StoreOfEveryKind, ListNamesEachSessionsStateAnswersAndProtocol) {
    const Outcome run = Sessions("list --store booth.sqlite");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = Table(run.out);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"id", "participant", "started", "state", "answers", "protocol"}));
    // The imported protocol's 2011 date comes first, then the sessions by their start.
    const auto answered = [&](const std::string& id) {
        const SessionLog log = Load(id);
        return std::to_string(std::count_if(log.events.begin(), log.events.end(), [](const LoggedEvent& e) {
            return std::holds_alternative<TrialAnswered>(e.event);
        }));
    };
    EXPECT_EQ(rows[1][3], "imported");
    EXPECT_EQ(rows[1][5], (m_folder / "P-04.xls").string());
    const std::vector<std::vector<std::string>> sessions(rows.begin() + 2, rows.end());
    const std::string started = QDateTime::fromMSecsSinceEpoch(Load(m_finished).start.startedAtMs)
                                    .toLocalTime()
                                    .toString("yyyy-MM-ddTHH:mm")
                                    .toStdString();
    EXPECT_EQ(sessions[0],
              (std::vector<std::string>{m_finished, "P-01", started, "finished", "48", "/home/lab/P-01.xls"}));
    EXPECT_EQ(sessions[1], (std::vector<std::string>{m_unfinished, "P-02", sessions[1][2], "unfinished",
                                                     answered(m_unfinished), "none"}));
    EXPECT_EQ(sessions[2], (std::vector<std::string>{m_abandoned, "P-03", sessions[2][2], "abandoned",
                                                     answered(m_abandoned), "none"}));
    EXPECT_NE(sessions[1][4], "0");
}

TEST_F(StoreOfEveryKind, ExportWritesTheCompanionFilesOfAnySessionNamedForIt) {
    // An unfinished session by the start of its id, its trials alone.
    Outcome run = Sessions("export --store booth.sqlite " + m_unfinished.substr(0, 8) + " --format csv -o out");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string stem = "out/P-02_" + m_unfinished;
    EXPECT_EQ(run.out, stem + ".trials.csv\n");
    EXPECT_EQ(Read(m_folder / (stem + ".trials.csv")), TrialsCsv(Load(m_unfinished)));

    run = Sessions("export --store booth.sqlite --all -o out");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out).size(), 9u);  // three sessions, three files each
    EXPECT_EQ(OwnLines(run.err), std::vector<std::string>{"sonivex-sessions: 1 imported protocols left out: the "
                                                          "store holds their results, no events"});
    const std::string finished = (m_folder / "out" / ("P-01_" + m_finished)).string();
    EXPECT_EQ(Read(finished + ".session.json"), SessionJson(Load(m_finished)));
    EXPECT_EQ(Read(finished + ".xlsx").substr(0, 2), "PK");

    // An imported protocol has no events to export.
    const std::string imported = Table(Sessions("list --store booth.sqlite").out)[1][0];
    run = Sessions("export --store booth.sqlite " + imported + " -o out");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("is the protocol file " + (m_folder / "P-04.xls").string() + " imported"), std::string::npos)
        << run.err;
    run = Sessions("export --store booth.sqlite nosuch -o out");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no session nosuch in booth.sqlite"), std::string::npos) << run.err;
}

TEST_F(StoreOfEveryKind, PoolTakesTheFinishedAndImportedUnlessToldOtherwise) {
    const auto participants = [&](const std::string& options) {
        const Outcome run = Sessions("pool --store booth.sqlite " + options + " -o pooled.csv");
        EXPECT_EQ(run.status, 0) << options << "\n" << run.err;
        std::vector<std::string> codes;
        for (const std::string& row : Lines(Read(m_folder / "pooled.csv")))
            if (codes.empty() || row.substr(0, row.find(',')) != codes.back())
                codes.push_back(row.substr(0, row.find(',')));
        codes.erase(codes.begin());  // the header
        return codes;
    };
    EXPECT_EQ(participants(""), (std::vector<std::string>{"P-04", "P-01"}));
    EXPECT_EQ(participants("--all"), (std::vector<std::string>{"P-04", "P-01", "P-02", "P-03"}));
    EXPECT_EQ(participants("--state unfinished,abandoned"), (std::vector<std::string>{"P-02", "P-03"}));
    EXPECT_EQ(participants("--session " + m_abandoned), (std::vector<std::string>{"P-03"}));
}

TEST_F(StoreOfEveryKind, TheReportOfOneSessionShowsHowItRan) {
    const Outcome run = Sessions("report --store booth.sqlite --session " + m_finished + " -o one.html");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string page = Read(m_folder / "one.html");
    EXPECT_NE(page.find("<title>Sonivex results: participant P-01</title>"), std::string::npos);
    // The quality row: device, sound server, calibration, peaks, underruns, breaks, gaps, resumed.
    EXPECT_NE(page.find("<td class=\"text\">pulse</td><td class=\"text\">sonivex_booth_1 · 96000 Hz · 30.5 ms</td>"
                        "<td class=\"text\">94.0 dB SPL 2026-12-02</td><td>78.2 / 72.5</td><td>2</td><td>1</td>"
                        "<td>1</td><td>1</td>"),
              std::string::npos);
}

TEST_F(CommandFolder, AServerUrlWithAPasswordIsRefusedWithoutRepeatingIt) {
    for (const char* arguments : {"push 'postgresql://ann:s3cret-pw@lab.example.org/study'",
                                  "push 'postgresql://ann@lab.example.org/study?password=s3cret-pw'",
                                  "pool --store 'postgres://ann:s3cret-pw@/study' -o pooled.csv",
                                  "list --store 'postgresql://ann:s3cret-pw@%2Fvar%2Frun%2Fpostgresql/study'"}) {
        const Outcome run = Sessions(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_NE(run.err.find("the server URL holds a password, which is never taken from a URL"), std::string::npos)
            << run.err;
        EXPECT_EQ((run.out + run.err).find("s3cret"), std::string::npos) << run.err;
    }
}

}  // namespace
