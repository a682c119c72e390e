// The .xlsx opened by a real spreadsheet: LibreOffice converts it to flat OpenDocument under a
// Russian locale, and every cell must come out with its type and value.
#include "protocol/ProtocolText.h"
#include "store/CompanionFiles.h"
#include "store/SessionRecorder.h"
#include "store/SessionTables.h"

#include "tests/store/SimulatedStudy.h"
#include "tests/store/StoreTestSupport.h"

#include <QProcess>
#include <QXmlStreamReader>

#include <charconv>
#include <clocale>
#include <cstdio>
#include <map>

namespace {

// Records a simulated study, writes it as a workbook, has LibreOffice convert that to flat XML and
// compares the cells with the data they came from. ConvertToFods does the conversion in a folder
// its caller owns, and ReadFods turns the result into one sparse map per sheet, keyed by
// zero-based row and column. A key missing from the map means an empty cell. The test needs
// soffice to be installed and a numeric locale with a decimal comma, which it checks first.
struct SheetCell {
    std::string type;   // float, string, ... as the spreadsheet typed it
    std::string value;  // office:value for a number, the text otherwise
};
using Sheet = std::map<std::pair<int, int>, SheetCell>;

// Reads every sheet of a flat OpenDocument spreadsheet; equal neighbours come as one cell or
// row with a repeat count.
std::map<std::string, Sheet> ReadFods(const std::string& xml) {
    std::map<std::string, Sheet> sheets;
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    // Points into the map above; std::map does not move its elements on insertion, so it stays
    // valid as sheets are added.
    Sheet* sheet = nullptr;
    int row = 0, col = 0, repeatCols = 1, repeatRows = 1;
    std::vector<std::pair<int, SheetCell>> rowCells;
    SheetCell cell;
    bool inCell = false;
    auto repeat = [](const QXmlStreamAttributes& attributes, const char* name) {
        return attributes.hasAttribute(name) ? attributes.value(name).toInt() : 1;
    };
    while (!reader.atEnd()) {
        reader.readNext();
        const auto name = reader.name();
        // Cells covered by a merged neighbour still take up columns, so skipping them would shift
        // the rest of the row to the left.
        const bool isCell = name == u"table-cell" || name == u"covered-table-cell";
        if (reader.isStartElement()) {
            const auto attributes = reader.attributes();
            if (name == u"table") {
                sheet = &sheets[attributes.value("table:name").toString().toStdString()];
                row = 0;
            } else if (name == u"table-row") {
                col = 0;
                rowCells.clear();
                repeatRows = repeat(attributes, "table:number-rows-repeated");
            } else if (isCell) {
                inCell = true;
                cell = {attributes.value("office:value-type").toString().toStdString(),
                        attributes.value("office:value").toString().toStdString()};
                repeatCols = repeat(attributes, "table:number-columns-repeated");
            } else if (name == u"p" && inCell && cell.type == "string") {
                // This reads up to the paragraph's end tag, and takes in text inside nested spans,
                // which would otherwise be an error.
                cell.value = reader.readElementText(QXmlStreamReader::IncludeChildElements).toStdString();
            }
        } else if (reader.isEndElement()) {
            if (isCell) {
                // Cells without a type are not stored but still move the column on: at column 2,
                // an empty cell repeated 3 times stores nothing and leaves col at 5. Long runs of
                // empty filler therefore cost nothing.
                for (int i = 0; i < repeatCols && !cell.type.empty(); ++i) rowCells.emplace_back(col + i, cell);
                col += repeatCols;
                inCell = false;
            } else if (name == u"table-row" && sheet) {
                // Rows are copied out at the end tag, when their cells are known. With row at 4
                // and a repeat of 2, the cells land in rows 4 and 5 and row becomes 6.
                for (int r = 0; r < repeatRows && !rowCells.empty(); ++r) {
                    for (const auto& [c, value] : rowCells) (*sheet)[{row + r, c}] = value;
                }
                row += repeatRows;
            }
        }
    }
    // atEnd() is also true after a parse error, so broken or truncated XML leaves the loop quietly
    // and is reported here.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return sheets;
}

// Converts the workbook with LibreOffice headless, a profile of its own; fails when it cannot.
std::string ConvertToFods(const QString& folder, const std::string& xlsx) {
    // The converter keeps the base name, so this name decides the session.fods read at the end.
    const QString input = folder + "/session.xlsx";
    WriteBytes(input.toStdString(), xlsx);
    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    // With a profile of its own, the run does not hand its work to a LibreOffice already open or
    // depend on the user's settings.
    soffice.start("soffice", {"--headless", "--norestore", "-env:UserInstallation=file://" + folder + "/profile",
                              "--convert-to", "fods", "--outdir", folder, input});
    EXPECT_TRUE(soffice.waitForStarted(10000))
        << "LibreOffice (soffice) did not start: " << soffice.errorString().toStdString();
    if (!soffice.waitForFinished(180000)) {
        soffice.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed.
        soffice.waitForFinished();
        ADD_FAILURE() << "LibreOffice did not finish";
    }
    EXPECT_EQ(soffice.exitCode(), 0) << soffice.readAll().toStdString();
    return FileBytes((folder + "/session.fods").toStdString());
}

TEST(Workbook, ASpreadsheetUnderARussianLocaleReadsNumbersAsNumbersAndTheCyrillicIntact) {
    // The test's own process runs under the Russian locale too, as the program would.
    char probe[16];
    // snprintf follows the C locale, so a comma here shows that the numeric locale is in force;
    // without it the test would prove nothing about decimal commas.
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5") << "run under LC_ALL=ru_RU.UTF-8";

    SessionRecorder recorder{StoreConnection{}};
    SimulatedStudy study([&](SessionEvent e) {
        recorder.Record(std::move(e));
        return true;
    });
    study.Start(29);
    SessionStart start;
    start.seed = 29;
    start.participant = "Участница №3";
    // Start reports no events and Run reports the first, so the session has to begin between them.
    recorder.BeginSession(start);
    ASSERT_TRUE(study.Run());
    recorder.EndSession(4, true);
    const SessionLog log = recorder.Log();
    const std::string protocol = ProtocolText(study.record, "2026.12.22");

    std::string error;
    const std::string xlsx = SessionWorkbook(log, protocol, &error);
    ASSERT_FALSE(xlsx.empty()) << error;
    QTemporaryDir folder;
    const auto sheets = ReadFods(ConvertToFods(folder.path(), xlsx));
    // These stop the test early, since at() below throws for a missing sheet.
    ASSERT_EQ(sheets.count("Протокол"), 1u);
    ASSERT_EQ(sheets.count("Пробы"), 1u);
    ASSERT_EQ(sheets.count("Сеанс"), 1u);

    // The protocol: every field of every line, numbers as number cells with the printed value.
    const Sheet& sheet = sheets.at("Протокол");
    int row = 0, numbers = 0;
    for (const QString& line : QString::fromStdString(protocol).split('\n')) {
        int col = 0;
        for (const QString& field : line.split('\t')) {
            const std::string text = field.toStdString();
            const auto found = sheet.find({row, col});
            if (text.empty()) {
                // An empty field must leave no cell at all; even an empty cell typed as a string
                // would be in the map and fail.
                EXPECT_EQ(found, sheet.end()) << row << "," << col;
            } else if (text.find_first_not_of("-.0123456789") == std::string::npos) {
                ASSERT_NE(found, sheet.end()) << row << "," << col << " " << text;
                EXPECT_EQ(found->second.type, "float") << text;
                // Both sides are parsed before comparing, so 12.50 in the protocol equals 12.5 in
                // the sheet.
                EXPECT_EQ(Number(found->second.value), Number(text)) << row << "," << col;
                ++numbers;
            } else {
                ASSERT_NE(found, sheet.end()) << row << "," << col << " " << text;
                EXPECT_EQ(found->second.type, "string");
                EXPECT_EQ(found->second.value, text);
            }
            ++col;
        }
        ++row;
    }
    // The sum is 112; without this floor, a protocol with hardly any numbers would pass the loop.
    EXPECT_GT(numbers, 8 * 3 + 8 * 9 + 8 + 8);  // lists, the first table and the second's labels at least

    // The trials: the table's fields, typed.
    const Table table = TrialTable(log);
    const Sheet& trials = sheets.at("Пробы");
    for (size_t r = 0; r < table.rows.size(); ++r) {
        for (size_t c = 0; c < table.rows[r].size(); ++c) {
            const Field& field = table.rows[r][c];
            // Sheet row 0 holds the header, so table row r is found at r + 1.
            const auto found = trials.find({static_cast<int>(r + 1), static_cast<int>(c)});
            if (const double* number = std::get_if<double>(&field)) {
                ASSERT_NE(found, trials.end()) << r << "," << c;
                EXPECT_EQ(found->second.type, "float");
                // A spreadsheet keeps 15 significant digits.
                EXPECT_NEAR(Number(found->second.value), *number, std::abs(*number) * 5e-15)
                    << table.header[c] << " of cell " << r;
            } else if (const std::string* text = std::get_if<std::string>(&field); text && !text->empty()) {
                ASSERT_NE(found, trials.end()) << r << "," << c;
                EXPECT_EQ(found->second.value, *text);
            }
        }
    }

    const Sheet& facts = sheets.at("Сеанс");
    std::map<std::string, SheetCell> byName;
    for (const auto& [at, cell] : facts) {
        // Column 0 is the name and column 1 its value; a name without a value gets an empty cell.
        if (at.second == 0) byName[cell.value] = facts.count({at.first, 1}) ? facts.at({at.first, 1}) : SheetCell{};
    }
    EXPECT_EQ(byName["participant"].value, "Участница №3");
    EXPECT_EQ(byName["seed"].type, "float");
    // The stored number is compared as text, so a form such as 29.0 would fail.
    EXPECT_EQ(byName["seed"].value, "29");
    EXPECT_EQ(byName["underruns"].value, "4");
}

}  // namespace
