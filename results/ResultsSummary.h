#pragma once
// The figures the report shows, computed once from every participant's results: per cell the
// pitch shifts with their mean and standard error and the answers counted; the hearing limits'
// spread.

#include "results/ParticipantResults.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

struct CellSummary {
    std::vector<double> semitones;            // every matched participant's shift, in the participants' order
    double mean = 0.0;                        // of semitones; 0 when there is none
    std::optional<double> standardDeviation;  // the sample's (n − 1 in the denominator), for n ≥ 2
    std::optional<double> standardError;      // standard deviation / √n, for n ≥ 2
    std::optional<double> ciHalfWidth;        // of the mean's 95% confidence interval: t(0.975, n − 1) × SE
    int matched = 0, refused = 0, excluded = 0, untested = 0;

    // Refusals among the answers (matched and refused); none without an answer.
    std::optional<double> RefusalShare() const;
};

struct SpreadSummary {
    std::vector<double> sorted;  // ascending
    // Linear interpolation between order statistics at p (n − 1), p = 0.25, 0.5, 0.75.
    double q1 = 0.0, median = 0.0, q3 = 0.0;
};

struct ResultsSummary {
    int participants = 0;
    std::array<double, kGridSize> carrierHz{};  // the grid all participants share
    std::array<double, kGridSize> widthMs{};
    std::array<CellSummary, kCellCount> cells{};  // by CellIndex(f, d)
    SpreadSummary lowLimits, highLimits;          // of the participants whose range test is complete
    int rangeTested = 0;
};

// The summary of `participants` (at least one). Participants must share the grid, within the
// protocol's printed precision; otherwise *error names the first that does not and nothing is
// summarised.
bool SummariseResults(const std::vector<ParticipantResults>& participants, ResultsSummary* summary, std::string* error);

// The value at p (0..1) of an ascending list, interpolated linearly between neighbours.
double Quantile(const std::vector<double>& sorted, double p);
