// Participant codes and file names that a spreadsheet would take for formulas stay text in every
// table the command writes, opened as a lab opens them: in LibreOffice, with formulas evaluated.
#include "store/SessionTables.h"

#include "tests/results/CommandRun.h"
#include "tests/store/StudyStore.h"

#include <QProcess>
#include <QStringList>

namespace {

using namespace command_run;

const std::string kExample = std::string(RESULTS_TEST_DATA) + "/worked_example.xls";

TEST(CsvText, AFormulaLikeTextGetsAnApostropheFirstAndQuotingStaysRfc4180) {
    struct Case {
        const char* text;
        const char* field;
    };
    const Case cases[] = {
        {"P-07", "P-07"},
        {"=1+2", "'=1+2"},
        {"+1", "'+1"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tP", "'\tP"},
        {"\rP", "\"'\rP\""},
        {"=HYPERLINK(\"http://x\",\"x\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"x\"\")\""},
        {"a=b", "a=b"},
        {"Иванов, \"второй\"", "\"Иванов, \"\"второй\"\"\""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CsvText(c.text), c.field) << c.text;
}

// Converts `file` to a flat OpenDocument spreadsheet with LibreOffice and returns its text. A CSV
// is read as UTF-8, comma-separated, with "Evaluate formulas" on: the worst a lab may choose.
std::string AsOpenDocument(const fs::path& file, const fs::path& work) {
    QStringList arguments = {"--headless", "--norestore",
                             QString::fromStdString("-env:UserInstallation=file://" + (work / "profile").string())};
    if (file.extension() == ".csv")
        arguments << "--infilter=Text - txt - csv (StarCalc):44,34,76,1,,1033,false,false,false,false,false,-1,true";
    arguments << "--convert-to"
              << "fods"
              << "--outdir" << QString::fromStdString(work.string()) << QString::fromStdString(file.string());
    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    soffice.start("soffice", arguments);
    EXPECT_TRUE(soffice.waitForStarted(10000)) << "LibreOffice (soffice) did not start";
    if (!soffice.waitForFinished(180000)) {
        soffice.kill();
        soffice.waitForFinished();
        ADD_FAILURE() << "LibreOffice did not finish";
    }
    EXPECT_EQ(soffice.exitCode(), 0) << soffice.readAll().toStdString();
    return Read(work / (file.stem().string() + ".fods"));
}

using SpreadsheetSafety = CommandFolder;

TEST_F(SpreadsheetSafety, HostileCodesAndFileNamesAreNoFormulaInAnyTableOrWorkbook) {
    const std::vector<std::string> codes = {"=HYPERLINK(\"http://example.org/\",\"x\")", "+1+1", "-2+3", "@SUM(1;2)",
                                            "Иванов"};
    const std::string store = (m_folder / "booth.sqlite").string();
    int64_t clock = 1798000000000;
    int seed = 11;
    for (const std::string& code : codes) {
        StudyPlan plan;
        plan.participant = code;
        plan.seed = seed++;
        RecordStudy(SqliteFile(store), plan, &clock);
    }
    fs::copy_file(kExample, m_folder / "=1+2.xls");

    const Outcome pool = Sessions("pool --store booth.sqlite '=1+2.xls' -o pooled.csv");
    ASSERT_EQ(pool.status, 0) << pool.err;
    const Outcome exported = Sessions("export --all --format xlsx,csv -o out --store booth.sqlite");
    ASSERT_EQ(exported.status, 0) << exported.err;

    std::vector<fs::path> tables = {m_folder / "pooled.csv"};
    for (const auto& entry : fs::directory_iterator(m_folder / "out")) tables.push_back(entry.path());
    ASSERT_EQ(tables.size(), 1 + 2 * codes.size());
    const fs::path work = m_folder / "converted";
    fs::create_directory(work);
    for (const fs::path& table : tables) {
        const std::string sheet = AsOpenDocument(table, work);
        ASSERT_FALSE(sheet.empty()) << table;
        EXPECT_EQ(sheet.find("table:formula="), std::string::npos) << table << " holds a formula cell";
    }
    // The codes are there as text, Cyrillic intact; only the apostrophe guards the formula-like ones.
    const std::string pooled = AsOpenDocument(m_folder / "pooled.csv", work);
    EXPECT_NE(pooled.find("<text:p>Иванов</text:p>"), std::string::npos);
    EXPECT_NE(pooled.find("<text:p>&apos;+1+1</text:p>"), std::string::npos);
    EXPECT_NE(pooled.find("<text:p>&apos;=1+2</text:p>"), std::string::npos);
}

}  // namespace
