/*
 * Reduces the participants' results to figures per cell and per hearing limit. SummariseResults
 * first holds each participant's grid against the first one's, because a cell index stands for the
 * same stimulus only on a shared grid. It then works in two passes: Count gathers answers and
 * shifts into the cells, and MeanAndError turns the finished lists into statistics. The hearing
 * limits go through Spread, which sorts them before it asks Quantile for the quartiles.
 */
#include "results/ResultsSummary.h"

#include "record/CFormat.h"

#include <boost/math/distributions/students_t.hpp>

#include <algorithm>
#include <cmath>

namespace {

// The protocol prints the grid with six decimals: values from a file and from a session differ
// by up to half of the last one.
constexpr double kGridTolerance = 1.01e-6;

bool SameGrid(const ParticipantResults& a, const ParticipantResults& b, std::string* difference) {
    for (int i = 0; i < kGridSize; ++i) {
        if (std::fabs(a.carrierHz[i] - b.carrierHz[i]) > kGridTolerance) {
            *difference = CFormat("carrier %d is %f Hz against %f Hz", i + 1, b.carrierHz[i], a.carrierHz[i]);
            return false;
        }
        if (std::fabs(a.widthMs[i] - b.widthMs[i]) > kGridTolerance) {
            *difference = CFormat("width %d is %f ms against %f ms", i + 1, b.widthMs[i], a.widthMs[i]);
            return false;
        }
    }
    return true;
}

void Count(const ResultsCell& cell, CellSummary* summary) {
    switch (cell.answer) {
        case CellAnswer::Matched:
            ++summary->matched;
            summary->semitones.push_back(cell.semitones);
            break;
        case CellAnswer::Refused: ++summary->refused; break;
        case CellAnswer::Excluded: ++summary->excluded; break;
        case CellAnswer::Untested: ++summary->untested; break;
    }
}

// Semitones 1, 2 and 3 give the mean 2, squares summing to 2, a deviation of sqrt(2 / 2) = 1 and
// an error of 1 / sqrt(3), about 0.577. The t quantile for 2 degrees of freedom, about 4.303, then
// makes the half width about 2.48.
void MeanAndError(CellSummary* summary) {
    const std::vector<double>& x = summary->semitones;
    if (x.empty()) return;
    double sum = 0.0;
    for (double v : x) sum += v;
    summary->mean = sum / static_cast<double>(x.size());
    // A single value has a mean but no spread: n - 1 would be 0 below, so the optional figures
    // stay empty.
    if (x.size() < 2) return;
    double squares = 0.0;
    for (double v : x) squares += (v - summary->mean) * (v - summary->mean);
    const double n = static_cast<double>(x.size());
    summary->standardDeviation = std::sqrt(squares / (n - 1.0));
    summary->standardError = *summary->standardDeviation / std::sqrt(n);
    const boost::math::students_t t(n - 1.0);
    summary->ciHalfWidth = boost::math::quantile(t, 0.975) * *summary->standardError;
}

void Spread(std::vector<double> values, SpreadSummary* spread) {
    std::sort(values.begin(), values.end());
    spread->sorted = std::move(values);
    if (spread->sorted.empty()) return;
    spread->q1 = Quantile(spread->sorted, 0.25);
    spread->median = Quantile(spread->sorted, 0.5);
    spread->q3 = Quantile(spread->sorted, 0.75);
}

}  // namespace

std::optional<double> CellSummary::RefusalShare() const {
    const int answers = matched + refused;
    if (answers == 0) return std::nullopt;
    return static_cast<double>(refused) / static_cast<double>(answers);
}

// For 10, 20, 30, 40 and p = 0.25 the position is 0.75, between indices 0 and 1, which gives 17.5.
// At p = 1 the upper index is held at the last element.
double Quantile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0.0;
    const double position = p * static_cast<double>(sorted.size() - 1);
    const size_t below = static_cast<size_t>(std::floor(position));
    const size_t above = std::min(below + 1, sorted.size() - 1);
    const double fraction = position - static_cast<double>(below);
    return sorted[below] + (sorted[above] - sorted[below]) * fraction;
}

bool SummariseResults(const std::vector<ParticipantResults>& participants, ResultsSummary* summary,
                      std::string* error) {
    if (participants.empty()) {
        *error = "no participant to summarise";
        return false;
    }
    const ParticipantResults& first = participants.front();
    for (const ParticipantResults& p : participants) {
        std::string difference;
        if (!SameGrid(first, p, &difference)) {
            *error = p.origin + ": its stimulus grid differs from that of " + first.origin + ": " + difference;
            return false;
        }
    }
    // Filled apart and moved out at the end, so that earlier contents of *summary never add to the
    // counts.
    ResultsSummary result;
    result.participants = static_cast<int>(participants.size());
    result.carrierHz = first.carrierHz;
    result.widthMs = first.widthMs;
    std::vector<double> low, high;
    for (const ParticipantResults& p : participants) {
        for (int c = 0; c < kCellCount; ++c) Count(p.cells[c], &result.cells[c]);
        // Two zero limits mean the range test is not complete: the participant's cells still
        // count, but the zeros would pull the quartiles down.
        if (p.lowLimitHz == 0.0 && p.highLimitHz == 0.0) continue;
        low.push_back(p.lowLimitHz);
        high.push_back(p.highLimitHz);
    }
    for (CellSummary& cell : result.cells) MeanAndError(&cell);
    result.rangeTested = static_cast<int>(low.size());
    Spread(std::move(low), &result.lowLimits);
    Spread(std::move(high), &result.highLimits);
    *summary = std::move(result);
    return true;
}
