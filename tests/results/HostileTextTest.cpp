// Outside text in sonivex-sessions: a protocol file's name or a participant's code holding
// terminal escapes is printed with its control characters written out, and a stored code the
// program would never have recorded is refused as damage, with the session named.
#include "store/SessionStore.h"

#include "tests/results/CommandRun.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/store/StudyStore.h"

namespace {

using namespace command_run;

const std::string kExample = std::string(RESULTS_TEST_DATA) + "/worked_example.xls";

using HostileText = CommandFolder;

// No control character reaches the terminal raw: only the tabs and line feeds of the output itself.
void ExpectNoRawControl(const std::string& text) {
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        EXPECT_FALSE((u < 0x20 && c != '\t' && c != '\n') || u == 0x7F) << "byte " << int(u) << " in:\n" << text;
    }
    for (const char* hidden : {"\u202e", "\u2066", "\u2028", "\xc2\x9b"})
        EXPECT_EQ(text.find(hidden), std::string::npos) << text;
}

TEST_F(HostileText, AFileNamesEscapesArePrintedWrittenOut) {
    // A window title set, the screen cleared, a line turned around and an 8-bit CSI.
    const std::string name = "\x1b]0;owned\x07P\u202e70\x1b[2J\xc2\x9b";
    fs::copy_file(kExample, m_folder / (name + ".xls"));
    Write(m_folder / ("\x1b[31m" + name + "-bad.xls"), "not a protocol\n");

    Outcome run = Sessions("import --store s.sqlite *.xls");
    EXPECT_EQ(run.status, 1);
    ExpectNoRawControl(run.err);
    EXPECT_NE(run.err.find("\\u001b[31m\\u001b]0;owned\\u0007P\\u202e70\\u001b[2J\\u009b-bad.xls"), std::string::npos)
        << run.err;

    fs::remove(m_folder / ("\x1b[31m" + name + "-bad.xls"));
    ASSERT_EQ(Sessions("import --store s.sqlite *.xls").status, 0);
    run = Sessions("list --store s.sqlite");
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectNoRawControl(run.out);
    EXPECT_NE(run.out.find("\t\\u001b]0;owned\\u0007P\\u202e70\\u001b[2J\\u009b\t"), std::string::npos) << run.out;
}

// A code of 64 characters of four bytes each (128 UTF-16 units) is one the program records; one
// of 65 is not, and its session alone is refused.
TEST_F(HostileText, AStoredCodeLongerThan64CharactersIsRefusedAsDamage) {
    const std::string store = (m_folder / "s.sqlite").string();
    int64_t clock = 1798000000000;
    const std::string fine =
        RecordStudy(SqliteFile(store), StudyPlan{"A", 1, StudyPlan::Finished, false, 0, {}}, &clock);
    const std::string damaged =
        RecordStudy(SqliteFile(store), StudyPlan{"B", 2, StudyPlan::Finished, false, 0, {}}, &clock);
    std::string emoji64, long65(65, 'x');
    for (int i = 0; i < 64; ++i) emoji64 += "\U0001F600";
    RunSql(store, "UPDATE sessions SET participant = '" + emoji64 + "' WHERE id = '" + fine + "';\n" +
                      "UPDATE sessions SET participant = '" + long65 + "' WHERE id = '" + damaged + "'");

    Outcome run = Sessions("export --all --format csv -o out --store s.sqlite");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(OwnLines(run.err),
              std::vector<std::string>{"sonivex-sessions: session " + damaged +
                                       " cannot be read: the store is damaged: its participant code is longer than 64 "
                                       "characters"});
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(m_folder / "out")) written.push_back(entry.path().filename());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_NE(written.front().find(fine + ".trials.csv"), std::string::npos) << written.front();

    run = Sessions("pool --store s.sqlite -o pooled.csv");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(damaged), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(m_folder / "pooled.csv"));
}

}  // namespace
