#pragma once
// The report's plots: Qt Charts drawn into SVG through Qt SVG. Needs a QApplication (charts are
// graphics widgets); the offscreen platform will do.

#include "results/ResultsSummary.h"

#include <string>
#include <vector>

struct ChartSvg {
    std::string svg;                         // an <svg> element, ready to stand inline in a page
    std::vector<std::string> seriesColours;  // "#rrggbb" of each data series that has points
};

// The pitch shift against carrier frequency for one envelope width: every participant's match,
// the mean and ± 1 standard error.
ChartSvg PitchShiftChart(const ResultsSummary& summary, int durIndex);

// The share of refusals against the carrier cycles within σ, one line per width.
ChartSvg RefusalChart(const ResultsSummary& summary);

// The hearing limits' spread: the share of participants whose lower and upper limit lies at or
// below each frequency. Empty svg when no participant has completed the range test.
ChartSvg HearingLimitChart(const ResultsSummary& summary);
