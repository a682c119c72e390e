#pragma once
// The report: one self-contained HTML page (no script, nothing fetched) with the plots inline as
// SVG, each plot's numbers in a table beside it, a map per participant and a data-quality table.
// Needs a QApplication for the plots.

#include "results/ParticipantResults.h"

#include <string>
#include <vector>

// The page for `participants` (one or more, sharing the stimulus grid). On failure *error says why
// and *html is untouched.
bool ReportHtml(const std::vector<ParticipantResults>& participants, std::string* html, std::string* error);
