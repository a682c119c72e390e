#include "platform/files/File.h"
#include "protocol/ProtocolText.h"
#include "record/RandomSource.h"

#include "tests/results/CommandRun.h"

#include <QString>
#include <QStringDecoder>

#include <clocale>

namespace {

using namespace command_run;

const std::string kExample = std::string(RESULTS_TEST_DATA) + "/worked_example.xls";

using SessionsCommand = CommandFolder;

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
        {"report -o r.html", 1, "no session store"},  // no file named: the default store, which is not there
        {"pool --bogus -o p.csv a.xls", 2, "Unknown option 'bogus'"},
        {"pool -o", 2, "Missing value after '-o'"},
        {"report a.xls -o ./a.xls", 2, "./a.xls is one of the protocol files read"},
        {"list --help", 0, "tab-separated"},
        {"push --help", 0, "PGPASSWORD"},
        {"pool --all --state finished -o p.csv", 2, "--all and --state exclude each other"},
        {"pool --state done -o p.csv", 2, "unknown state 'done'"},
        {"report --session x --all -o r.html", 2, "--session names the sessions itself"},
        {"export -o out", 2, "name the sessions or give --all"},
        {"export --all --format pdf -o out", 2, "unknown format 'pdf'"},
        {"export --all", 2, "no folder given"},
        {"import", 2, "no protocol file given"},
        {"push", 2, "no server given"},
        {"push a.xls", 2, "push takes a server URL"},
        {"push postgresql://lab/study --all 1234", 2, "name the sessions, or give --all or --state"},
        {"list --store postgresql://lab", 2, "names no database"},
        // The help says what it means: a socket folder's %2F kept, and that -o DIR replaces files only.
        {"list --help", 0, "as %2Fvar%2Frun%2Fpostgresql; the password"},
        {"pool --help", 0, "sessions.sqlite. Give it again to read several."},
        {"export --help", 0, "Write the files to DIR (files of the same names in it are replaced)."},
    };
    // The help as one line of words: Qt wraps it at the terminal's width.
    const auto words = [](const std::string& text) {
        std::string joined;
        for (char c : text) {
            const bool space = c == ' ' || c == '\n';
            if (!space)
                joined += c;
            else if (!joined.empty() && joined.back() != ' ')
                joined += ' ';
        }
        return joined;
    };
    for (const Case& c : cases) {
        const Outcome run = Sessions(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.err;
        EXPECT_NE(words(c.status == 0 ? run.out : run.err).find(c.shown), std::string::npos) << c.arguments << "\n"
                                                                                             << run.out << run.err;
    }
    EXPECT_FALSE(fs::exists(m_folder / "p.csv"));
    EXPECT_FALSE(fs::exists(m_folder / "r.html"));
    EXPECT_EQ(Read(m_folder / "a.xls"), Read(kExample));
}

TEST_F(SessionsCommand, AProtocolSavedAgainAsUtf8IsToldAsSuchAndQtSaysNothingOfTheRuntimeFolder) {
    // An editor opened the protocol and saved it as UTF-8: the message says so in plain words.
    const std::string example = Read(kExample);
    QStringDecoder fromWindows1251("windows-1251");
    const QString text = fromWindows1251(QByteArrayView(example.data(), qsizetype(example.size())));
    const std::string utf8 = text.toUtf8().toStdString();
    Write(m_folder / "resaved.xls", utf8);
    fs::copy_file(kExample, m_folder / "a.xls");
    const Outcome refused = Sessions("report -o r.html resaved.xls");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("sonivex-sessions: resaved.xls: line 1: this file is UTF-8; a protocol is "
                               "Windows-1251"),
              std::string::npos)
        << refused.err;
    // A session from cron or a plain ssh login has no runtime folder: Qt's notice of it is not shown.
    const Outcome report = Sessions("report -o r.html a.xls", "env -u XDG_RUNTIME_DIR");
    EXPECT_EQ(report.status, 0) << report.err;
    EXPECT_EQ(report.err.find("XDG_RUNTIME_DIR"), std::string::npos) << report.err;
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
        EXPECT_EQ(own[0],
                  "sonivex-sessions: damaged.xls: line 12: value 1 (125 Hz): expected a matched frequency "
                  "with two decimals, 0.00 or -100000.00, found \"131,20\"");
        EXPECT_EQ(own[1].rfind("sonivex-sessions: missing.xls: cannot be read: ", 0), 0u) << own[1];
        EXPECT_EQ(own[2], "sonivex-sessions: pooled.csv not written: an input was refused");
        EXPECT_EQ(Read(m_folder / "pooled.csv"), "earlier\n") << command;
    }
}

TEST_F(SessionsCommand, PoolTakesTheSameProtocolOnceAndKeepsFullStops) {
    // Qt takes the locale from the environment; the numbers must not follow it.
    ASSERT_TRUE(std::setlocale(LC_ALL, "ru_RU.UTF-8"))
        << "the ru_RU.UTF-8 locale is missing (scripts/setup.sh makes it)";
    std::setlocale(LC_ALL, "C");
    fs::copy_file(kExample, m_folder / "a.xls");
    fs::copy_file(kExample, m_folder / "copy of a.xls");
    const Outcome run = Sessions("pool -o pooled.csv a.xls 'copy of a.xls'", "LC_ALL=ru_RU.UTF-8");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(OwnLines(run.err),
              std::vector<std::string>{"sonivex-sessions: copy of a.xls: the same protocol as a.xls, taken once"});
    const std::vector<std::string> rows = Lines(Read(m_folder / "pooled.csv"));
    ASSERT_EQ(rows.size(), 1u + 64u);
    EXPECT_NE(rows[1].find(",125,12.566371,1.5708,matched,131.2,0.838075"), std::string::npos) << rows[1];
    EXPECT_NE(rows[1].find(",,31.25,15032"), std::string::npos) << rows[1];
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
    EXPECT_EQ(own[0],
              "sonivex-sessions: other.xls: its stimulus grid differs from that of a.xls: carrier 1 is "
              "130.000000 Hz against 125.000000 Hz");
    EXPECT_FALSE(fs::exists(m_folder / "report.html"));
}

}  // namespace
