#pragma once
// The report's plots: Qt Charts drawn into SVG through Qt SVG. Needs a QApplication (charts are
// graphics widgets); the offscreen platform will do.

#include "results/ResultsSummary.h"

#include <QImage>

#include <string>
#include <vector>

// Where a chart goes: the report page, sized in screen pixels, or a figure file for a journal's
// 85 mm column (fonts of 7 pt and more at that width).
enum class ChartMedium { Page, Column };

struct ChartSvg {
    // Page: an <svg> element, ready to stand inline in a page. Column: a standalone SVG document
    // whose width and height are in millimetres.
    std::string svg;
    std::vector<std::string> seriesColours;  // "#rrggbb" of each data series that has points
    QImage png;                              // Column only: the same at 300 dpi
};

constexpr double kColumnWidthMm = 85.0;
constexpr int kFigureDpi = 300;
// From this many matches in a cell on, a width's plot shows a box per cell (median, quartiles,
// whiskers to the furthest match within 1.5 interquartile ranges) instead of every point.
constexpr int kBoxFromMatches = 20;
// In such a plot a cell with fewer matches than this shows its points instead.
constexpr int kFewestForABox = 5;

// The pitch-shift axis every width's plot shares: every match, with some room, from tick to tick.
std::pair<double, double> SharedShiftRange(const ResultsSummary& summary);

// The pitch shift against carrier frequency for one envelope width, on the shared axis: the mean
// and ± 1 standard error, and every participant's match (drawn see-through, a little jittered)
// or, from kBoxFromMatches in a cell on, a box per cell.
ChartSvg PitchShiftChart(const ResultsSummary& summary, int durIndex, ChartMedium medium = ChartMedium::Page);

// Every width on one axis: the mean pitch shift against carrier frequency, one line per width,
// with the mean's 95% confidence interval.
ChartSvg AllWidthsChart(const ResultsSummary& summary, ChartMedium medium = ChartMedium::Page);

// The same means and intervals against the carrier cycles within σ: widths that collapse onto one
// curve there depend on the cycles alone.
ChartSvg ShiftByCyclesChart(const ResultsSummary& summary, ChartMedium medium = ChartMedium::Page);

// The share of refusals against the carrier cycles within σ, one line per width.
ChartSvg RefusalChart(const ResultsSummary& summary, ChartMedium medium = ChartMedium::Page);

// The hearing limits' spread: the share of participants whose lower and upper limit lies at or
// below each frequency. Empty svg when no participant has completed the range test.
ChartSvg HearingLimitChart(const ResultsSummary& summary, ChartMedium medium = ChartMedium::Page);
