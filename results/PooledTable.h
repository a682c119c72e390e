#pragma once
// The pooled table: every participant's 64 cells as one tidy CSV (UTF-8, comma-separated, full
// stops, a header row), one row per cell.

#include "results/ParticipantResults.h"

#include <string>
#include <vector>

// Columns: participant, session, source, carrier_hz, width_ms, cycles, answer, matched_hz,
// semitones, response_ms, low_limit_hz, high_limit_hz. Rows: participants in the given order, each
// by width (widest first), then by carrier. matched_hz and semitones are empty unless the answer is
// matched, response_ms where it is not known.
std::string PooledCsv(const std::vector<ParticipantResults>& participants);
