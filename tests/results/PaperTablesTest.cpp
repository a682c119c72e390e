// The pooled table and the report's files as a lab uses them in a paper: read by R, pandas and
// LibreOffice (under the Russian locale this test binary runs in, where a CSV's full stops would
// be text), the summary and the tables equal R's own computation from pooled.csv, and the figures
// are there in both formats at a journal column's size.
#include "store/SessionFactNames.h"

#include "tests/results/CommandRun.h"
#include "tests/store/StudyStore.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

#include <map>

namespace {

using namespace command_run;

// A spreadsheet cell as LibreOffice wrote it: its type ("float", "string", or empty), value, text.
struct SheetCell {
    std::string type, value, text;
};
using Sheet = std::vector<std::vector<SheetCell>>;

// The sheets of a flat OpenDocument spreadsheet by name. Runs of empty rows and cells that
// LibreOffice repeats to the sheet's end are cut short.
std::map<std::string, Sheet> Sheets(const std::string& fods) {
    std::map<std::string, Sheet> sheets;
    QXmlStreamReader xml(QByteArray::fromStdString(fods));
    Sheet* sheet = nullptr;
    SheetCell* cell = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        const auto a = xml.attributes();
        const QStringView name = xml.qualifiedName();
        if (name == QLatin1String("table:table")) {
            sheet = &sheets[a.value("table:name").toString().toStdString()];
        } else if (name == QLatin1String("table:table-row") && sheet) {
            sheet->emplace_back();
        } else if ((name == QLatin1String("table:table-cell") || name == QLatin1String("table:covered-table-cell")) &&
                   sheet && !sheet->empty()) {
            const int repeated = std::max(1, a.value("table:number-columns-repeated").toInt());
            SheetCell c{a.value("office:value-type").toString().toStdString(),
                        a.value("office:value").toString().toStdString(), ""};
            for (int i = 0; i < std::min(repeated, 64); ++i) sheet->back().push_back(c);
            cell = &sheet->back().back();
        } else if (name == QLatin1String("text:p") && cell) {
            cell->text += xml.readElementText(QXmlStreamReader::IncludeChildElements).toStdString();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return sheets;
}

std::string Converted(const fs::path& file, const fs::path& work) {
    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    soffice.start("soffice", {"--headless", "--norestore",
                              QString::fromStdString("-env:UserInstallation=file://" + (work / "profile").string()),
                              "--convert-to", "fods", "--outdir", QString::fromStdString(work.string()),
                              QString::fromStdString(file.string())});
    EXPECT_TRUE(soffice.waitForStarted(10000)) << "LibreOffice (soffice) did not start";
    if (!soffice.waitForFinished(180000)) {
        soffice.kill();
        soffice.waitForFinished();
        ADD_FAILURE() << "LibreOffice did not finish";
    }
    EXPECT_EQ(soffice.exitCode(), 0) << soffice.readAll().toStdString();
    return Read(work / (file.stem().string() + ".fods"));
}

// Runs a program with arguments; its output, and whether it ended well.
std::pair<bool, std::string> RunProgram(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) return {false, program.toStdString() + " did not start"};
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, process.readAll().toStdString()};
}

// A plain CSV of numbers and plain texts (no quotes), as rows of fields, the header first.
std::vector<std::vector<std::string>> PlainCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : Lines(text)) {
        rows.emplace_back();
        size_t start = 0;
        for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
            rows.back().push_back(line.substr(start, comma - start));
        rows.back().push_back(line.substr(start));
    }
    return rows;
}

// One line of an RFC 4180 CSV as its fields: quoted fields may hold commas and doubled quotes.
std::vector<std::string> CsvFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"')
            fields.back() += line[++i];
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// A field of R's table by its column name (R quotes the header).
class RSummary {
public:
    explicit RSummary(const std::string& csv) : m_rows(PlainCsv(csv)) {
        for (size_t c = 0; !m_rows.empty() && c < m_rows[0].size(); ++c) {
            std::string name = m_rows[0][c];
            name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
            m_columns[name] = c;
        }
    }
    size_t Rows() const { return m_rows.empty() ? 0 : m_rows.size() - 1; }
    const std::string& At(size_t row, const std::string& column) const {
        return m_rows.at(row + 1).at(m_columns.at(column));
    }

private:
    std::vector<std::vector<std::string>> m_rows;
    std::map<std::string, size_t> m_columns;
};

const char* const kSummaryColumns[] = {"n", "mean", "sd", "se", "ci95_low", "ci95_high", "refused", "answered"};

// Ours equals R's: the same numbers to 1e-9 relative, empty where R has none.
void ExpectSameNumber(const std::string& ours, const std::string& r, const std::string& where) {
    if (r.empty() || r == "NA") {
        EXPECT_TRUE(ours.empty()) << where << ": " << ours << " where R has none";
        return;
    }
    ASSERT_FALSE(ours.empty()) << where << ": empty where R has " << r;
    const double a = std::stod(ours), b = std::stod(r);
    EXPECT_NEAR(a, b, 1e-9 * std::max(1.0, std::fabs(b))) << where;
}

class PaperTables : public CommandFolder {
protected:
    // Simulated participants: 40 protocol files, whose true shift grows as the cycles within σ
    // fall, and three recorded sessions with booths, a Cyrillic code and one a spreadsheet would
    // take for a formula.
    void MakeStudy() {
        fs::create_directory(m_folder / "protocols");
        const auto made =
            RunProgram(RESULTS_MAKE_PROTOCOLS, {"40", "5", QString::fromStdString((m_folder / "protocols").string())});
        ASSERT_TRUE(made.first) << made.second;
        int64_t clock = 1798000000000;
        for (int k = 0; k < 3; ++k) {
            StudyPlan plan;
            plan.participant = k == 0 ? "Иванов" : k == 1 ? "=HYPERLINK(\"http://example.org/\",\"x\")" : "S-2";
            plan.seed = 40 + k;
            plan.facts = SoundFacts(k);
            plan.facts.push_back({0, fact_names::kBooth, "кабинка-" + std::to_string(k % 2), std::nullopt});
            RecordStudy(SqliteFile((m_folder / "booth.sqlite").string()), plan, &clock);
        }
    }

    std::string RSummaryOf(const std::string& pooled) {
        const auto r =
            RunProgram("Rscript", {QString::fromStdString(std::string(RESULTS_TEST_SCRIPTS) + "/read_pooled.R"),
                                   QString::fromStdString((m_folder / pooled).string()),
                                   QString::fromStdString((m_folder / "r_summary.csv").string())});
        EXPECT_TRUE(r.first) << "R: " << r.second;
        return Read(m_folder / "r_summary.csv");
    }

    static constexpr const char* kInputs = "--store booth.sqlite protocols/*.xls";
};

TEST_F(PaperTables, RPandasAndARussianLibreOfficeReadThePoolAsNumbersAndTextAndTheSummarySheetIsRs) {
    MakeStudy();
    for (const char* output : {"-o pooled.csv", "-o pooled.xlsx", "--format xlsx -o pooled.workbook"}) {
        const Outcome pool = Sessions(std::string("pool ") + kInputs + " " + output);
        ASSERT_EQ(pool.status, 0) << output << ": " << pool.err;
    }
    EXPECT_EQ(Read(m_folder / "pooled.workbook").substr(0, 2), "PK") << "--format xlsx writes a workbook";
    EXPECT_EQ(Sessions(std::string("pool ") + kInputs + " --format ods -o x.ods").status, 2);

    const auto pandas =
        RunProgram("/usr/bin/python3", {QString::fromStdString(std::string(RESULTS_TEST_SCRIPTS) + "/read_pooled.py"),
                                        QString::fromStdString((m_folder / "pooled.csv").string())});
    EXPECT_TRUE(pandas.first) << "pandas: " << pandas.second;
    const RSummary r(RSummaryOf("pooled.csv"));
    ASSERT_EQ(r.Rows(), 64u);

    const fs::path work = m_folder / "converted";
    fs::create_directory(work);
    const std::string fods = Converted(m_folder / "pooled.xlsx", work);
    EXPECT_EQ(fods.find("table:formula="), std::string::npos) << "the workbook holds a formula cell";
    const std::map<std::string, Sheet> sheets = Sheets(fods);
    ASSERT_EQ(sheets.count("pooled"), 1u);
    ASSERT_EQ(sheets.count("summary"), 1u);

    // The pooled sheet: the CSV's rows, numbers as number cells with the same values, codes as text.
    const Sheet& pooled = sheets.at("pooled");
    const std::vector<std::string> csv = Lines(Read(m_folder / "pooled.csv"));
    ASSERT_GE(pooled.size(), csv.size());
    const std::vector<size_t> numbers = {3, 4, 5, 7, 8, 9, 10, 11, 14}, codes = {0, 1, 2, 6, 12, 13};
    bool cyrillicCode = false, cyrillicBooth = false, formulaAsText = false;
    for (size_t i = 1; i < csv.size(); ++i) {
        const std::vector<std::string> fields = CsvFields(csv[i]);
        const std::vector<SheetCell>& row = pooled[i];
        for (size_t c : numbers) {
            if (fields.at(c).empty()) continue;
            ASSERT_GT(row.size(), c) << "row " << i;
            ASSERT_EQ(row[c].type, "float") << "row " << i << " column " << c << ": " << row[c].text;
            EXPECT_DOUBLE_EQ(std::stod(row[c].value), std::stod(fields[c])) << "row " << i << " column " << c;
        }
        for (size_t c : codes) {
            if (fields.at(c).empty()) continue;
            ASSERT_EQ(row.at(c).type, "string") << "row " << i << " column " << c;
            // The CSV guards a formula-like text with an apostrophe; the workbook's text cell needs none.
            EXPECT_TRUE(row[c].text == fields[c] || "'" + row[c].text == fields[c])
                << "row " << i << " column " << c << ": " << row[c].text << " against " << fields[c];
        }
        cyrillicCode = cyrillicCode || (!row.empty() && row[0].text == "Иванов");
        formulaAsText = formulaAsText || (!row.empty() && row[0].text == "=HYPERLINK(\"http://example.org/\",\"x\")");
        cyrillicBooth = cyrillicBooth || (row.size() > 13 && row[13].text == "кабинка-1");
    }
    EXPECT_TRUE(cyrillicCode && cyrillicBooth && formulaAsText);

    // The summary sheet: R's numbers, row by row.
    const Sheet& summary = sheets.at("summary");
    const std::vector<std::string> header = {"carrier_hz", "width_ms", "cycles",   "n",
                                             "mean",       "sd",       "se",       "ci95_low",
                                             "ci95_high",  "refused",  "answered", "refusal_share"};
    ASSERT_GE(summary.size(), 65u);
    for (size_t c = 0; c < header.size(); ++c) EXPECT_EQ(summary[0].at(c).text, header[c]);
    for (size_t i = 0; i < 64; ++i) {
        const std::vector<SheetCell>& row = summary[i + 1];
        for (size_t c = 0; c < header.size(); ++c) {
            const auto named = std::find(std::begin(kSummaryColumns), std::end(kSummaryColumns), header[c]);
            if (c < row.size() && !row[c].type.empty()) { EXPECT_EQ(row[c].type, "float") << i << " " << header[c]; }
            if (named == std::end(kSummaryColumns)) continue;
            ExpectSameNumber(c < row.size() ? row[c].value : "", r.At(i, header[c]),
                             "summary row " + std::to_string(i) + " " + header[c]);
        }
    }
}

TEST_F(PaperTables, ReportFiguresAreEveryPlotAsSvgAndPngForAColumnAndEveryTableAsRsCsv) {
    MakeStudy();
    ASSERT_EQ(Sessions(std::string("pool ") + kInputs + " -o pooled.csv").status, 0);
    fs::create_directory(m_folder / "page");
    const Outcome report = Sessions(std::string("report ") + kInputs + " -o page/report.html --figures figures");
    ASSERT_EQ(report.status, 0) << report.err;
    const RSummary r(RSummaryOf("pooled.csv"));
    ASSERT_EQ(r.Rows(), 64u);

    // Every table, and each width's rows alone, equal R's.
    const auto expectR = [&r](const std::string& csv, size_t firstRow, size_t count, const std::string& name) {
        const auto rows = PlainCsv(csv);
        ASSERT_EQ(rows.size(), 1 + count) << name;
        for (size_t i = 1; i < rows.size(); ++i)
            for (size_t c = 0; c < rows[0].size(); ++c)
                if (std::find(std::begin(kSummaryColumns), std::end(kSummaryColumns), rows[0][c]) !=
                    std::end(kSummaryColumns))
                    ExpectSameNumber(rows[i][c], r.At(firstRow + i - 1, rows[0][c]),
                                     name + " row " + std::to_string(i) + " " + rows[0][c]);
    };
    expectR(Read(m_folder / "figures/cells.csv"), 0, 64, "cells.csv");
    expectR(Read(m_folder / "figures/refusals.csv"), 0, 64, "refusals.csv");
    for (int d = 0; d < 8; ++d) {
        const std::string name = "pitch-width-" + std::to_string(d + 1) + ".csv";
        expectR(Read(m_folder / "figures" / name), static_cast<size_t>(d) * 8, 8, name);
    }
    EXPECT_EQ(Lines(Read(m_folder / "figures/hearing-limits.csv")).size(), 3u);
    // The data-quality table: one row per participant, its counts as the pool has them (codes may
    // hold commas, so the rows are read as RFC 4180).
    const auto rfcRows = [](const std::string& csv) {
        std::vector<std::vector<std::string>> rows;
        for (const std::string& line : Lines(csv)) rows.push_back(CsvFields(line));
        return rows;
    };
    const auto quality = rfcRows(Read(m_folder / "figures/data-quality.csv"));
    const auto pooled = rfcRows(Read(m_folder / "pooled.csv"));
    ASSERT_EQ(quality.size(), 1 + (pooled.size() - 1) / 64);
    ASSERT_EQ(quality[0][6], "matched");
    size_t matchedInPool = 0, matchedInQuality = 0;
    for (size_t i = 1; i < pooled.size(); ++i) matchedInPool += pooled[i][6] == "matched";
    for (size_t i = 1; i < quality.size(); ++i) matchedInQuality += std::stoul(quality[i][6]);
    EXPECT_EQ(matchedInQuality, matchedInPool);

    // The page links every table's CSV where it was written, relative to the page.
    const std::string page = Read(m_folder / "page/report.html");
    for (const char* table : {"cells", "refusals", "pitch-width-1", "pitch-width-8", "hearing-limits", "data-quality"})
        EXPECT_NE(page.find(std::string("href=\"../figures/") + table + ".csv\""), std::string::npos) << table;

    // Every plot in both formats: 85 mm wide at 300 dpi, no type smaller than 7 pt at that width.
    const QRegularExpression width(QStringLiteral("<svg width=\"([0-9.]+)mm\""));
    const QRegularExpression viewBox(QStringLiteral("viewBox=\"0 0 ([0-9.]+) "));
    const QRegularExpression fontSize(QStringLiteral("font-size=\"([0-9.]+)\""));
    std::vector<std::string> plots = {"all-widths", "shift-by-cycles", "refusals", "hearing-limits"};
    for (int d = 1; d <= 8; ++d) plots.push_back("pitch-width-" + std::to_string(d));
    for (const std::string& plot : plots) {
        const QImage png(QString::fromStdString((m_folder / "figures" / (plot + ".png")).string()));
        ASSERT_FALSE(png.isNull()) << plot;
        EXPECT_NEAR(png.dotsPerMeterX() * 0.0254, 300.0, 0.5) << plot;
        EXPECT_NEAR(png.width() / 300.0 * 25.4, 85.0, 0.3) << plot;
        const QString svg = QString::fromStdString(Read(m_folder / "figures" / (plot + ".svg")));
        const auto w = width.match(svg), box = viewBox.match(svg);
        ASSERT_TRUE(w.hasMatch() && box.hasMatch()) << plot;
        EXPECT_NEAR(w.captured(1).toDouble(), 85.0, 0.3) << plot;
        const double mmPerUnit = w.captured(1).toDouble() / box.captured(1).toDouble();
        double smallest = 1e9;
        for (const QRegularExpressionMatch& m : fontSize.globalMatch(svg))
            smallest = std::min(smallest, m.captured(1).toDouble());
        EXPECT_GE(smallest * mmPerUnit / 25.4 * 72.0, 7.0) << plot;
    }
}

}  // namespace
