/*
 * Builds the whole CSV in one string: PooledCsv writes the header from PooledColumns, then
 * AppendRow adds a line per cell. The column order is held twice, in the list of PooledColumns and
 * in the sequence of appends in AppendRow, so a new column must go into both at the same place.
 */
#include "results/PooledTable.h"

#include "record/CFormat.h"
#include "store/SessionTables.h"

namespace {

// A value that is not known leaves its field empty but keeps its comma, so each row has the
// header's 15 fields. Unmatched cells need this, as their 0.0 defaults would read as measurements.
void AppendRow(const ParticipantResults& p, int f, int d, std::string* csv) {
    const ResultsCell& cell = p.cells[CellIndex(f, d)];
    const bool matched = cell.answer == CellAnswer::Matched;
    std::string row = CsvText(p.participant);
    row += ',' + CsvText(p.sessionId);
    row += ',' + std::string(SourceName(p.source));
    row += ',' + NumberText(p.carrierHz[f]);
    row += ',' + CFormat("%.6f", p.widthMs[d]);  // as the protocol prints it
    row += ',' + CFormat("%.6g", CarrierCycles(p.carrierHz[f], p.widthMs[d]));
    row += ',' + std::string(AnswerName(cell.answer));
    row += ',' + (matched ? NumberText(cell.matchedHz) : std::string());
    row += ',' + (matched ? NumberText(cell.semitones) : std::string());
    row += ',' + (cell.responseMs ? NumberText(*cell.responseMs) : std::string());
    row += ',' + NumberText(p.lowLimitHz);
    row += ',' + NumberText(p.highLimitHz);
    row += ',' + IsoDay(p.date);
    row += ',' + CsvText(p.booth);
    row += ',' + (p.orderIndex[CellIndex(f, d)] ? std::to_string(*p.orderIndex[CellIndex(f, d)]) : std::string());
    *csv += row + '\n';
}

}  // namespace

const std::vector<std::string>& PooledColumns() {
    static const std::vector<std::string> columns = {
        "participant", "session",     "source",       "carrier_hz",    "width_ms", "cycles", "answer",     "matched_hz",
        "semitones",   "response_ms", "low_limit_hz", "high_limit_hz", "date",     "booth",  "order_index"};
    return columns;
}

const char* SourceName(ResultsSource source) { return source == ResultsSource::Session ? "session" : "protocol"; }

std::string PooledCsv(const std::vector<ParticipantResults>& participants) {
    std::string csv;
    // csv is empty only before the first name, which therefore gets no comma.
    for (const std::string& column : PooledColumns()) csv += (csv.empty() ? "" : ",") + column;
    csv += '\n';
    // 96 bytes a row is only an estimate to spare reallocations; longer rows still fit, as the
    // string grows.
    csv.reserve(csv.size() + participants.size() * kCellCount * 96);
    for (const ParticipantResults& p : participants)
        for (int d = 0; d < kGridSize; ++d)
            for (int f = 0; f < kGridSize; ++f) AppendRow(p, f, d, &csv);
    return csv;
}
