#pragma once
// The pooled table as an .xlsx workbook, for a spreadsheet under any locale: a CSV's full stops
// become text under a Russian or German one, a workbook's number cells do not.
//   sheet "pooled"   the columns and rows of the pooled CSV; numbers as number cells, codes, ids,
//                    answers, dates and booths as text cells (never formulas)
//   sheet "summary"  one row per cell: n, mean, SD, SE, the mean's 95% confidence interval, refusals

#include "results/ParticipantResults.h"

#include <string>
#include <vector>

// The workbook's bytes; empty with *error set when the participants do not share the grid or
// the workbook cannot be written.
std::string PooledWorkbook(const std::vector<ParticipantResults>& participants, std::string* error);
