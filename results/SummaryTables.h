#pragma once
// The report's tables as typed tables (numbers stay numbers), for the workbook's summary sheet
// and the CSV files written beside the figures.

#include "results/ResultsSummary.h"
#include "store/SessionTables.h"

#include <string>

// One row per cell, by width (widest first), then by carrier: carrier_hz, width_ms, cycles, n, mean,
// sd, se, ci95_low, ci95_high (the mean ± t(0.975, n − 1) × se; empty below n = 2), refused,
// answered (matched and refused), refusal_share (refused over answered; empty without an answer).
// With `onlyWidth` ≥ 0, the rows of that width alone.
Table CellSummaryTable(const ResultsSummary& summary, int onlyWidth = -1);

// The hearing limits' spread: limit (lower, upper), n, min, q1, median, q3, max.
Table HearingLimitTable(const ResultsSummary& summary);

// A table as CSV: UTF-8, comma-separated, full stops, a header row, RFC 4180 quoting and texts
// guarded against formulas (CsvText).
std::string TableCsv(const Table& table);
