/*
 * Turns a finished ResultsSummary into typed tables and any such table into CSV text.
 * CellSummaryTable and HearingLimitTable only arrange figures, deriving little beyond the
 * interval's ends and the answered count, and they leave a field empty where a figure does not
 * exist. TableCsv then writes header and rows in order, so each row must have as many fields as
 * its header.
 */
#include "results/SummaryTables.h"

namespace {

// A missing statistic becomes an empty field, so it cannot be mistaken for a measured 0.
Field Optional(const std::optional<double>& value) { return value ? Field(*value) : Field(); }

void AddSpread(const char* name, const SpreadSummary& spread, Table* table) {
    // Without values there is no row at all, and front() and back() would be invalid. They serve
    // as minimum and maximum, which relies on `sorted` being ascending.
    if (spread.sorted.empty()) return;
    table->rows.push_back({std::string(name), static_cast<double>(spread.sorted.size()), spread.sorted.front(),
                           spread.q1, spread.median, spread.q3, spread.sorted.back()});
}

std::string CsvField(const Field& field) {
    // A field holding neither number nor text prints as nothing between its commas.
    if (const double* number = std::get_if<double>(&field)) return NumberText(*number);
    const std::string* text = std::get_if<std::string>(&field);
    return text == nullptr ? std::string() : CsvText(*text);
}

}  // namespace

Table CellSummaryTable(const ResultsSummary& s, int onlyWidth) {
    Table table;
    table.header = {"carrier_hz", "width_ms", "cycles",    "n",       "mean",     "sd",
                    "se",         "ci95_low", "ci95_high", "refused", "answered", "refusal_share"};
    for (int d = 0; d < kGridSize; ++d) {
        if (onlyWidth >= 0 && d != onlyWidth) continue;
        for (int f = 0; f < kGridSize; ++f) {
            const CellSummary& cell = s.cells[CellIndex(f, d)];
            // With no matched values there is no mean to show, though n is still written as 0.
            const bool any = !cell.semitones.empty();
            std::vector<Field> row = {s.carrierHz[f],
                                      s.widthMs[d],
                                      CarrierCycles(s.carrierHz[f], s.widthMs[d]),
                                      static_cast<double>(cell.semitones.size()),
                                      any ? Field(cell.mean) : Field(),
                                      Optional(cell.standardDeviation),
                                      Optional(cell.standardError)};
            // A mean of 2.0 with a half width of 0.5 gives 1.5 and 2.5. Without an interval two
            // empty fields take their place, so that the refusal columns stay under their headers.
            if (cell.ciHalfWidth) {
                row.emplace_back(cell.mean - *cell.ciHalfWidth);
                row.emplace_back(cell.mean + *cell.ciHalfWidth);
            } else {
                row.insert(row.end(), 2, Field());
            }
            row.emplace_back(static_cast<double>(cell.refused));
            // Excluded and untested cells are in neither count, so they do not enlarge the
            // answered total.
            row.emplace_back(static_cast<double>(cell.matched + cell.refused));
            row.push_back(Optional(cell.RefusalShare()));
            table.rows.push_back(std::move(row));
        }
    }
    return table;
}

Table HearingLimitTable(const ResultsSummary& s) {
    Table table;
    table.header = {"limit", "n", "min_hz", "q1_hz", "median_hz", "q3_hz", "max_hz"};
    AddSpread("lower", s.lowLimits, &table);
    AddSpread("upper", s.highLimits, &table);
    return table;
}

std::string TableCsv(const Table& table) {
    std::string csv;
    for (size_t i = 0; i < table.header.size(); ++i) csv += (i ? "," : "") + CsvText(table.header[i]);
    csv += '\n';
    for (const std::vector<Field>& row : table.rows) {
        for (size_t i = 0; i < row.size(); ++i) csv += (i ? "," : "") + CsvField(row[i]);
        csv += '\n';
    }
    return csv;
}
