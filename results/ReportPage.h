#pragma once
// The report: one self-contained HTML page (no script, nothing fetched) with the plots inline as
// SVG, each plot's numbers in a table beside it, a map per participant and a data-quality table.
// Needs a QApplication for the plots.

#include "results/ParticipantResults.h"

#include <string>
#include <utility>
#include <vector>

// The figure files that go with a page: every plot as SVG and PNG for an 85 mm column, every table
// as CSV. The page links each table's CSV as link/NAME.csv; without figure files, as a data link.
struct ReportFigures {
    std::string link;  // the files' folder as seen from the page's, "figures"; "." for the same
    std::vector<std::pair<std::string, std::string>> files;  // name and bytes, filled by ReportHtml
};

// The page for `participants` (one or more, sharing the stimulus grid). On failure *error says why
// and *html is untouched. With `figures`, its files too.
bool ReportHtml(const std::vector<ParticipantResults>& participants, std::string* html, std::string* error,
                ReportFigures* figures = nullptr);
