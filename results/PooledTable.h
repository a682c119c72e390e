#pragma once
// The pooled table: every participant's 64 cells as one tidy CSV (UTF-8, comma-separated, full
// stops, a header row), one row per cell.

#include "results/ParticipantResults.h"

#include <string>
#include <vector>

// Columns: participant, session, source, carrier_hz, width_ms, cycles, answer, matched_hz,
// semitones, response_ms, low_limit_hz, high_limit_hz, date, booth, order_index (the last three
// added later, at the end, so that older readers keep working). Rows: participants in the given
// order, each by width (widest first), then by carrier. matched_hz and semitones are empty unless
// the answer is matched, response_ms where it is not known; date (ISO 8601) where the study's day is
// not known, booth and order_index (the answered trial's place in the session's order, from 0) for
// protocol files and sessions recorded before they were.
std::string PooledCsv(const std::vector<ParticipantResults>& participants);

// The table's column names, in order.
const std::vector<std::string>& PooledColumns();

// "session" or "protocol", as the source column writes it.
const char* SourceName(ResultsSource source);
