/*
 * Checks the pooled CSV by parsing it back into rows and comparing chosen rows field by field. One
 * participant comes from the worked example's protocol file, the other is built by hand as a
 * session, so both sources meet in one table. ReadCsv undoes the quoting, and the test then finds
 * each row by its participant, width and carrier.
 */
#include "results/PooledTable.h"
#include "results/ProtocolReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using Row = std::vector<std::string>;

// RFC 4180 as a spreadsheet reads it: quoted fields may hold commas, quotes (doubled) and breaks.
std::vector<Row> ReadCsv(const std::string& text) {
    // Starts with one empty row, so rows.back() is valid from the first character.
    std::vector<Row> rows(1);
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // A doubled quote inside a quoted field stands for one: "a""b" reads as a"b. The
            // bounds check lets a quote that ends the text close the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(field), field.clear();
        } else if (c == '\n') {
            rows.back().push_back(field), field.clear();
            rows.emplace_back();
        } else {
            field += c;
        }
    }
    // Each line feed opens a new row, so "a,b\n" leaves an empty one behind. A table without the
    // final line feed would lose its last row here and fail the row count.
    rows.pop_back();  // after the last line feed
    return rows;
}

ParticipantResults WorkedExample() {
    ParticipantResults r;
    ProtocolFault fault;
    EXPECT_TRUE(ReadProtocolFile(std::string(RESULTS_TEST_DATA) + "/worked_example.xls", &r, &fault)) << fault.what;
    return r;
}

// A session's results as the store will give them: full-precision grid, response times, untested cells.
ParticipantResults FromSession() {
    ParticipantResults r;
    r.participant = "S-02";
    r.sessionId = "3f2a";
    r.source = ResultsSource::Session;
    r.date = "2026.12.20";
    r.booth = "booth-3";
    r.lowLimitHz = 42.58333333333333;
    r.highLimitHz = 13000.0;
    for (int i = 0; i < kGridSize; ++i) {
        r.carrierHz[i] = 125.0 * (1 << i);
        // Pi / (2 carrier) seconds, in milliseconds: 125 Hz gives 12.566371 and 1000 Hz gives
        // 1.570796.
        r.widthMs[i] = std::acos(-1.0) / (2.0 * r.carrierHz[i]) * 1000.0;
    }
    // The expected row repeats these three numbers digit for digit, so the table must not round
    // them to the protocol's decimals.
    r.cells[CellIndex(3, 2)] = {CellAnswer::Matched, 1010.2345678, 0.17228, 2350.5};
    r.cells[CellIndex(3, 3)] = {CellAnswer::Refused, 0.0, 0.0, std::nullopt};
    r.orderIndex[CellIndex(3, 2)] = 17;
    // Order 0 must print as "0", while a cell without an order index prints an empty field.
    r.orderIndex[CellIndex(3, 3)] = 0;
    return r;
}

TEST(PooledTable, OneTidyRowPerParticipantAndCell) {
    ParticipantResults example = WorkedExample();
    // The comma and the quotes force the field to be quoted; ReadCsv must give the name back
    // unchanged.
    example.participant = "Иванов, \"второй\"";
    const std::vector<Row> rows = ReadCsv(PooledCsv({example, FromSession()}));
    ASSERT_EQ(rows.size(), 1u + 2u * kCellCount);
    // Cycles are carrier times width: 125 Hz by 12.566371 ms is 1.5708.
    const Row header = {"participant",  "session",       "source",     "carrier_hz", "width_ms",
                        "cycles",       "answer",        "matched_hz", "semitones",  "response_ms",
                        "low_limit_hz", "high_limit_hz", "date",       "booth",      "order_index"};
    EXPECT_EQ(rows[0], header);
    // Asserted, because the loop below indexes column 8 of these rows.
    for (const Row& row : rows) ASSERT_EQ(row.size(), header.size());

    const std::string id = example.sessionId;
    const std::string name = example.participant;
    // Rows run by width, then by carrier: row 1 + d * 8 + f for the first participant.
    const std::map<size_t, Row> expected = {
        {1,
         {name, id, "protocol", "125", "12.566371", "1.5708", "matched", "131.2", "=131.2/125", "", "31.25", "15032",
          "2011-05-17", "", ""}},
        {2,
         {name, id, "protocol", "250", "12.566371", "3.14159", "refused", "", "", "", "31.25", "15032", "2011-05-17",
          "", ""}},
        {7,
         {name, id, "protocol", "8000", "12.566371", "100.531", "matched", "8120", "=8120/8000", "", "31.25", "15032",
          "2011-05-17", "", ""}},
        {8,
         {name, id, "protocol", "16000", "12.566371", "201.062", "excluded", "", "", "", "31.25", "15032", "2011-05-17",
          "", ""}},
        {9,
         {name, id, "protocol", "125", "6.283185", "0.785398", "refused", "", "", "", "31.25", "15032", "2011-05-17",
          "", ""}},
        {64,
         {name, id, "protocol", "16000", "0.098175", "1.5708", "excluded", "", "", "", "31.25", "15032", "2011-05-17",
          "", ""}},
        {65 + 2 * 8 + 3,
         {"S-02", "3f2a", "session", "1000", "3.141593", "3.14159", "matched", "1010.2345678", "0.17228", "2350.5",
          "42.58333333333333", "13000", "2026-12-20", "booth-3", "17"}},
        {65 + 2 * 8 + 4,
         {"S-02", "3f2a", "session", "2000", "3.141593", "6.28319", "untested", "", "", "", "42.58333333333333",
          "13000", "2026-12-20", "booth-3", ""}},
        {65 + 3 * 8 + 3,
         {"S-02", "3f2a", "session", "1000", "1.570796", "1.5708", "refused", "", "", "", "42.58333333333333", "13000",
          "2026-12-20", "booth-3", "0"}},
    };
    // "=A/B" stands for 12 log2(A / B), computed here, to compare as a number: the table computes the
    // semitones from the matched hertz for protocol rows too, not from the protocol's two decimals.
    for (auto [index, row] : expected) {
        // The loop variable is a copy, so writing to shift leaves the map as it is.
        std::string& shift = row[8];
        if (!shift.empty() && shift[0] == '=') {
            // In "=131.2/125" the slash is at 6, so the parts are "131.2" and "125" and the shift
            // is about 0.838.
            const size_t slash = shift.find('/');
            const double want =
                12.0 * std::log2(std::stod(shift.substr(1, slash - 1)) / std::stod(shift.substr(slash + 1)));
            EXPECT_DOUBLE_EQ(std::stod(rows[index][8]), want) << "row " << index;
            // The number has been compared; taking over the printed text lets the whole row be
            // compared below.
            shift = rows[index][8];
        }
        EXPECT_EQ(rows[index], row) << "row " << index;
    }
}

}  // namespace
