#include "platform/files/File.h"
#include "protocol/ProtocolText.h"
#include "record/RandomSource.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kExample = std::string(RESULTS_TEST_DATA) + "/worked_example.xls";

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

struct Outcome {
    int status;
    std::string out, err;
};

class SessionsCommand : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() /
                   ("sonivex-sessions-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Runs the command in the test's folder; `arguments` are passed to the shell as they stand.
    Outcome Sessions(const std::string& arguments, const std::string& environment = "") {
        const std::string command = "cd '" + m_folder.string() + "' && " + environment + " '" SONIVEX_SESSIONS "' " +
                                    arguments + " >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(m_folder / "out.txt"), Read(m_folder / "err.txt")};
    }

    // The command's own lines on stderr (Qt may add a line about the environment).
    static std::vector<std::string> OwnLines(const std::string& err) {
        std::vector<std::string> own;
        for (const std::string& line : Lines(err))
            if (line.rfind("sonivex-sessions: ", 0) == 0) own.push_back(line);
        return own;
    }

    fs::path m_folder;
};

TEST_F(SessionsCommand, HelpAndBadArguments) {
    fs::copy_file(kExample, m_folder / "a.xls");
    struct Case {
        const char* arguments;
        int status;
        const char* shown;  // in stdout for help, in stderr otherwise
    };
    const Case cases[] = {
        {"--help", 0, "pool"},
        {"pool --help", 0, "-o, --output <FILE>"},
        {"report --help", 0, "self-contained HTML"},
        {"--version", 0, "sonivex-sessions 1."},
        {"", 2, "no command given"},
        {"frob a.xls", 2, "unknown command 'frob'"},
        {"pool a.xls", 2, "no output file given"},
        {"report -o r.html", 2, "no protocol file given"},
        {"pool --bogus -o p.csv a.xls", 2, "Unknown option 'bogus'"},
        {"pool -o", 2, "Missing value after '-o'"},
        {"report a.xls -o ./a.xls", 2, "./a.xls is one of the protocol files read"},
    };
    for (const Case& c : cases) {
        const Outcome run = Sessions(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.err;
        EXPECT_NE((c.status == 0 ? run.out : run.err).find(c.shown), std::string::npos) << c.arguments << "\n"
                                                                                        << run.out << run.err;
    }
    EXPECT_FALSE(fs::exists(m_folder / "p.csv"));
    EXPECT_FALSE(fs::exists(m_folder / "r.html"));
    EXPECT_EQ(Read(m_folder / "a.xls"), Read(kExample));
}

TEST_F(SessionsCommand, RefusedFilesOneLineEachAndNothingWritten) {
    fs::copy_file(kExample, m_folder / "good.xls");
    std::string damaged = Read(kExample);
    damaged.replace(damaged.find("131.20"), 6, "131,20");
    Write(m_folder / "damaged.xls", damaged);
    Write(m_folder / "pooled.csv", "earlier\n");
    for (const char* command : {"pool -o pooled.csv", "report -o pooled.csv"}) {
        const Outcome run = Sessions(std::string(command) + " good.xls damaged.xls missing.xls");
        EXPECT_EQ(run.status, 1) << command;
        const std::vector<std::string> own = OwnLines(run.err);
        ASSERT_EQ(own.size(), 3u) << run.err;
        EXPECT_EQ(own[0], "sonivex-sessions: damaged.xls: line 12: value 1 (125 Hz): expected a matched frequency "
                          "with two decimals, 0.00 or -100000.00, found \"131,20\"");
        EXPECT_EQ(own[1].rfind("sonivex-sessions: missing.xls: cannot be read: ", 0), 0u) << own[1];
        EXPECT_EQ(own[2], "sonivex-sessions: pooled.csv not written: a file was refused");
        EXPECT_EQ(Read(m_folder / "pooled.csv"), "earlier\n") << command;
    }
}

TEST_F(SessionsCommand, PoolTakesTheSameProtocolOnceAndKeepsFullStops) {
    // Qt takes the locale from the environment; the numbers must not follow it.
    ASSERT_TRUE(std::setlocale(LC_ALL, "ru_RU.UTF-8")) << "the ru_RU.UTF-8 locale is missing (scripts/setup.sh makes it)";
    std::setlocale(LC_ALL, "C");
    fs::copy_file(kExample, m_folder / "a.xls");
    fs::copy_file(kExample, m_folder / "copy of a.xls");
    const Outcome run = Sessions("pool -o pooled.csv a.xls 'copy of a.xls'", "LC_ALL=ru_RU.UTF-8");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(OwnLines(run.err),
              std::vector<std::string>{"sonivex-sessions: copy of a.xls: the same protocol as a.xls, taken once"});
    const std::vector<std::string> rows = Lines(Read(m_folder / "pooled.csv"));
    ASSERT_EQ(rows.size(), 1u + 64u);
    EXPECT_NE(rows[1].find(",125,12.566371,1.5708,matched,131.2,0.84,,31.25,15032"), std::string::npos) << rows[1];
}

TEST_F(SessionsCommand, ReportOfOneFileAndAnOutputThatCannotBeWritten) {
    fs::copy_file(kExample, m_folder / "a.xls");
    const Outcome report = Sessions("report a.xls -o report.html");
    EXPECT_EQ(report.status, 0) << report.err;
    EXPECT_EQ(Read(m_folder / "report.html").rfind("<!DOCTYPE html>", 0), 0u);

    const Outcome blocked = Sessions("pool a.xls -o no-such-folder/pooled.csv");
    EXPECT_EQ(blocked.status, 1);
    const std::vector<std::string> own = OwnLines(blocked.err);
    ASSERT_EQ(own.size(), 1u) << blocked.err;
    EXPECT_EQ(own[0].rfind("sonivex-sessions: cannot write no-such-folder/pooled.csv: ", 0), 0u) << own[0];
}

TEST_F(SessionsCommand, ReportRefusesParticipantsOfAnotherGrid) {
    fs::copy_file(kExample, m_folder / "a.xls");
    StudyRecord record;
    LcgRandom random;
    ResetStudyRecord(record, random, 0);
    record.m_dPipHz[0] = 130.0;  // a grid of its own
    ComputeGridWidthsAndLengths(record);
    Write(m_folder / "other.xls", ToWindows1251(ProtocolText(record, "2011.05.18"), nullptr));
    EXPECT_EQ(Sessions("pool a.xls other.xls -o pooled.csv").status, 0);  // a tidy table takes any grid
    const Outcome report = Sessions("report a.xls other.xls -o report.html");
    EXPECT_EQ(report.status, 1);
    const std::vector<std::string> own = OwnLines(report.err);
    ASSERT_EQ(own.size(), 2u) << report.err;
    EXPECT_EQ(own[0], "sonivex-sessions: other.xls: its stimulus grid differs from that of a.xls: carrier 1 is "
                      "130.000000 Hz against 125.000000 Hz");
    EXPECT_FALSE(fs::exists(m_folder / "report.html"));
}

}  // namespace
