#pragma once
// A session's data as tables of typed fields, the one source of the companion files: the trials
// (one row per cell) and the session's facts. Numbers stay numbers here; each file writes them
// its own way, never through the process locale.

#include "store/SessionEvents.h"

#include <string>
#include <variant>
#include <vector>

using Field = std::variant<std::monostate, double, std::string>;  // empty, number, text

struct Table {
    std::vector<std::string> header;
    std::vector<std::vector<Field>> rows;
};

// One row per cell in cell order (frequency index * 8 + duration index), with the status
// matched, refused, excluded or untested; times of pips and tone switches in ms after the
// trial was presented.
Table TrialTable(const SessionLog& log);

// Name and value of every fact of the session: ids, times, settings, device, limits, counts,
// and the facts recorded as SessionFact under "facts.NAME".
std::vector<std::pair<std::string, Field>> SessionFactList(const SessionLog& log);

// UTC time as 2026-12-22T06:21:17.123Z.
std::string IsoTime(int64_t ms);

// The shortest text that reads back as the same double, with a full stop.
std::string NumberText(double value);

// A CSV field (RFC 4180): quoted, its quotes doubled, when it holds a comma, a quote or a line break;
// a text that opens with =, +, -, @, a tab or a carriage return gets an apostrophe first, so that no
// spreadsheet evaluates it as a formula.
std::string CsvText(const std::string& text);
