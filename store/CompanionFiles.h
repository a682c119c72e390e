#pragma once
// The files saved beside the protocol NAME.xls, as bytes: the view writes each through the
// safe writer (WriteFileReplacing) right after the protocol, and a failure is reported like a
// failed protocol while the protocol stays saved.
//   NAME.trials.csv   UTF-8, comma-separated, RFC 4180 quoting, a header row, one row per cell
//   NAME.session.json the session's facts, its sweeps and protocol saves
//   NAME.xlsx         a workbook: the protocol's lines and fields (numbers as number cells),
//                     the trials, the session's facts

#include "store/SessionEvents.h"

#include <string>

std::string TrialsCsv(const SessionLog& log);
std::string SessionJson(const SessionLog& log);
// Empty with *error set when the workbook cannot be written.
std::string SessionWorkbook(const SessionLog& log, const std::string& protocolText, std::string* error);

constexpr const char* kTrialsSuffix = ".trials.csv";
constexpr const char* kSessionSuffix = ".session.json";
constexpr const char* kWorkbookSuffix = ".xlsx";

// NAME.xls (any case of the extension) becomes NAME + suffix; another name gets the suffix added.
std::string CompanionPath(const std::string& protocolPath, const char* suffix);
