// Checks a recording of a whole study run by keyboard: the start of both hearing-range sweeps, the
// limits their lengths imply and the rows these exclude, the pip of every cell that stays in the
// study, and the runs of the matching tone. Given the program's seed and the harness's key log, it
// also replays the run: the order of the trials and every matching-tone block, bit for bit.
//
// Usage: recording_check RECORDING.wav|RECORDING.raw [--seed N --keys KEYS.log] [--other-streams]
//                        [--protocol FILE --date YYYY.MM.DD [--date ...]]
//
// --other-streams: the recording is what a sound server played (a sink's monitor), which also
// carries the sound check before the first sweep and the beeps of keys pressed after the study's
// end; sound there is not held against the wave output.
// --protocol: the results protocol saved at the end of the run, checked against the limits the
// sweeps allow, the rows out of the study and the answers of the key log (needs --seed and
// --keys); --date names a date it may carry (the run's first and last day).

#include "tests/acceptance/check_report.h"
#include "tests/acceptance/protocol_check.h"
#include "tests/acceptance/recording_file.h"
#include "tests/acceptance/stimulus_search.h"
#include "tests/acceptance/study_replay.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr size_t kSilenceGap = kSampleRate / 100;  // 10 ms of zeros end a stretch of sound
constexpr size_t kBlockSlack = 16;                 // end samples of a block that may truncate to 0
constexpr int kToneFullScale = 32766;

struct Options {
    std::string recording;
    std::optional<int> seed;
    std::string keys;
    bool otherStreams = false;
    std::string protocol;
    std::vector<std::string> dates;
};

bool ParseInt(const char* text, int& value) {
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) return false;
    value = static_cast<int>(parsed);
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seed" && i + 1 < argc) {
            int seed = 0;
            if (!ParseInt(argv[++i], seed)) return false;
            options.seed = seed;
        } else if (arg == "--keys" && i + 1 < argc) {
            options.keys = argv[++i];
        } else if (arg == "--other-streams") {
            options.otherStreams = true;
        } else if (arg == "--protocol" && i + 1 < argc) {
            options.protocol = argv[++i];
        } else if (arg == "--date" && i + 1 < argc) {
            options.dates.push_back(argv[++i]);
        } else if (!arg.empty() && arg[0] != '-' && options.recording.empty()) {
            options.recording = arg;
        } else {
            return false;
        }
    }
    return !options.recording.empty() && options.seed.has_value() == !options.keys.empty() &&
           (options.protocol.empty() || (options.seed && !options.dates.empty()));
}

const char* SweepName(StimulusKind kind) { return kind == StimulusKind::RisingSweep ? "rising" : "falling"; }

struct SweepFinding {
    bool found = false;
    size_t start = 0;
    size_t played = 0;
    HzRange limit{0.0, 0.0};
};

// The sweep the participant stopped is the last one of its kind: a sweep that ran out of time is
// offered again.
SweepFinding CheckSweep(const std::vector<int16_t>& recording, const std::vector<Found>& found,
                        const std::vector<Stimulus>& stimuli, StimulusKind kind, const SweepSetting& sweep,
                        CheckReport& report) {
    SweepFinding finding;
    int starts = 0;
    for (const Found& f : found) {
        if (stimuli[f.stimulus].kind != kind) continue;
        ++starts;
        finding.found = true;
        finding.start = f.start;
    }
    if (!finding.found) {
        report.Problem("the start of the %s sweep (its first 2 x 9600 samples) is nowhere in the recording",
                       SweepName(kind));
        return finding;
    }
    finding.played = PlayedSweepLength(recording, finding.start, sweep);
    finding.limit = StoredLimitRange(sweep, finding.played);
    // A stop or a time-out leaves silence behind the sweep; sound right after it means the
    // recording lost or changed sweep samples there.
    const size_t end = finding.start + finding.played;
    const size_t next = NextNonZero(recording, end);
    if (next < recording.size() && next < end + kSilenceGap) {
        report.Problem("the %s sweep breaks off at %.3f s: the samples there are not its next ones", SweepName(kind),
                       SecondsAt(end));
    }
    report.Note("%s sweep starts at %.3f s (%d start%s), plays %.3f s: stored limit %.2f .. %.2f Hz", SweepName(kind),
                SecondsAt(finding.start), starts, starts == 1 ? "" : "s", SecondsAt(finding.played), finding.limit.low,
                finding.limit.high);
    return finding;
}

enum class RowFate { Kept, Excluded, Either };

// Excluded when the carrier lies strictly outside the limits; where a limit's uncertainty covers the
// carrier, either outcome is right.
RowFate JudgeRow(double hz, HzRange low, HzRange high) {
    if (hz < low.low || hz > high.high) return RowFate::Excluded;
    if (hz >= low.high && hz <= high.low) return RowFate::Kept;
    return RowFate::Either;
}

// Checks every row's pips against its fate; fills `excluded` with the rows out of the study: those
// outside the limits, and those at a limit that hold no pip.
int CheckPips(const std::vector<Found>& found, const std::vector<Stimulus>& stimuli, const StudyRecord& grid,
              HzRange low, HzRange high, bool excluded[kGridSize], CheckReport& report) {
    int counts[kCellCount] = {};
    for (const Found& f : found) {
        const Stimulus& s = stimuli[f.stimulus];
        if (s.kind == StimulusKind::Pip) ++counts[CellIndex(s.freqIndex, s.durIndex)];
    }
    std::string order;
    for (const Found& f : found) {
        const Stimulus& s = stimuli[f.stimulus];
        if (s.kind != StimulusKind::Pip) continue;
        order += ' ';
        order += std::to_string(s.freqIndex);
        order += std::to_string(s.durIndex);
    }
    report.Note("pips in the order played, as frequency and width index:%s", order.c_str());
    int cellsInStudy = 0;
    for (int k = 0; k < kGridSize; ++k) {
        int played = 0;
        int repeats = 0;
        for (int j = 0; j < kGridSize; ++j) {
            played += counts[CellIndex(k, j)] > 0 ? 1 : 0;
            repeats += std::max(0, counts[CellIndex(k, j)] - 1);
        }
        const double hz = grid.m_dPipHz[k];
        const RowFate fate = JudgeRow(hz, low, high);
        excluded[k] = fate == RowFate::Excluded || (fate == RowFate::Either && played == 0);
        if (!excluded[k]) cellsInStudy += kGridSize;
        const char* fateText = fate == RowFate::Kept       ? "in the study"
                               : fate == RowFate::Excluded ? "excluded"
                                                           : "at a limit";
        report.Note("%5.0f Hz: %s, %d of 8 pips found%s", hz, fateText, played, repeats ? " (some repeated)" : "");
        if (fate == RowFate::Kept && played != kGridSize) {
            report.Problem("%.0f Hz lies inside the limits, but only %d of its 8 pips are in the recording", hz,
                           played);
        } else if (fate == RowFate::Excluded && played != 0) {
            report.Problem("%.0f Hz lies outside the limits, but %d of its pips were played", hz, played);
        } else if (fate == RowFate::Either && played != 0 && played != kGridSize) {
            report.Problem("%.0f Hz: %d of its 8 pips played; a row is in the study or out as a whole", hz, played);
        }
    }
    return cellsInStudy;
}

struct Stretch {
    size_t start;
    size_t end;  // one past its last non-zero sample
};

// Stretches of sound that no sweep or pip explains, split by 10 ms of silence.
std::vector<Stretch> UnexplainedSound(const std::vector<int16_t>& recording, const std::vector<bool>& covered) {
    std::vector<Stretch> stretches;
    size_t i = 0;
    while (i < recording.size()) {
        if (recording[i] == 0 || covered[i]) {
            ++i;
            continue;
        }
        Stretch stretch{i, i + 1};
        for (size_t j = i + 1; j < recording.size() && !covered[j] && j - stretch.end < kSilenceGap; ++j) {
            if (recording[j] != 0) stretch.end = j + 1;
        }
        stretches.push_back(stretch);
        i = stretch.end;
    }
    return stretches;
}

struct ToneShape {
    double lowHz;  // frequency from the zero crossings, give or take one cycle
    double highHz;
    int peak;
};

ToneShape ShapeOf(const std::vector<int16_t>& recording, const Stretch& s) {
    long crossings = 0;
    int peak = 0;
    int sign = 0;
    for (size_t i = s.start; i < s.end; ++i) {
        const int v = recording[i];
        peak = std::max(peak, std::abs(v));
        const int now = (v > 0) - (v < 0);
        if (now != 0 && sign != 0 && now != sign) ++crossings;
        if (now != 0) sign = now;
    }
    const double seconds = SecondsAt(s.end - s.start);
    return {static_cast<double>(std::max(0L, crossings - 2)) / (2.0 * seconds),
            static_cast<double>(crossings + 2) / (2.0 * seconds), peak};
}

// Everything not a sweep or a pip must be the matching tone: at least a block long, a pure tone
// between 10 Hz and 24 kHz, never at the sweep's and pip's full scale; one run per trial at least.
// With other streams on the recording, sound before `studyStart` (the sound check) and after the
// tone run that follows `trialsEnd` (beeps) is passed over.
void CheckToneRuns(const std::vector<int16_t>& recording, const std::vector<bool>& covered, int answers,
                   bool otherStreams, size_t studyStart, size_t trialsEnd, CheckReport& report) {
    int runs = 0;
    int passedOver = 0;
    bool lastToneSeen = false;
    double lowest = 1e9;
    double highest = 0.0;
    double seconds = 0.0;
    for (const Stretch& s : UnexplainedSound(recording, covered)) {
        if (otherStreams && (s.start < studyStart || (s.start >= trialsEnd && lastToneSeen))) {
            ++passedOver;
            continue;
        }
        if (s.start >= trialsEnd) lastToneSeen = true;
        const ToneShape shape = ShapeOf(recording, s);
        const size_t length = s.end - s.start;
        if (length + kBlockSlack < kStreamBlockSamples || shape.highHz < 10.0 || shape.lowHz > 24000.0 ||
            shape.peak > kToneFullScale) {
            report.Problem("sound at %.3f .. %.3f s is no sweep, pip or matching tone (about %.0f Hz, peak %d)",
                           SecondsAt(s.start), SecondsAt(s.end), (shape.lowHz + shape.highHz) / 2, shape.peak);
            continue;
        }
        ++runs;
        lowest = std::min(lowest, (shape.lowHz + shape.highHz) / 2);
        highest = std::max(highest, (shape.lowHz + shape.highHz) / 2);
        seconds += SecondsAt(length);
    }
    if (runs > 0) {
        report.Note("%d matching-tone runs, %.1f s in all, at about %.0f .. %.0f Hz", runs, seconds, lowest, highest);
    }
    if (passedOver > 0) report.Note("%d stretches of other streams passed over", passedOver);
    if (runs < answers)
        report.Problem("%d matching-tone runs for %d answers: each trial switches the tone on", runs, answers);
}

// Marks the samples that the sweeps (as far as they played) and the pips explain; returns where the
// last pip ends.
size_t CoverStimuli(const std::vector<int16_t>& recording, const std::vector<Found>& found,
                    const std::vector<Stimulus>& stimuli, std::vector<bool>& covered) {
    size_t lastPipEnd = 0;
    for (const Found& f : found) {
        const Stimulus& s = stimuli[f.stimulus];
        size_t length = s.samples.size();
        if (s.kind == StimulusKind::RisingSweep) length = PlayedSweepLength(recording, f.start, kRisingSweep);
        if (s.kind == StimulusKind::FallingSweep) length = PlayedSweepLength(recording, f.start, kFallingSweep);
        if (s.kind == StimulusKind::Pip) lastPipEnd = f.start + length;
        const size_t end = std::min(covered.size(), f.start + length);
        for (size_t i = f.start; i < end; ++i) covered[i] = true;
    }
    return lastPipEnd;
}

// The sweeps in the order the seed gives, with nothing but silence before and between them.
void CheckSweepOrder(const std::vector<int16_t>& recording, int seed, const SweepFinding& rising,
                     const SweepFinding& falling, bool otherStreams, CheckReport& report) {
    const bool risingFirst = FirstSweepForSeed(seed).startHz == kRisingSweep.startHz;
    const SweepFinding& first = risingFirst ? rising : falling;
    const SweepFinding& second = risingFirst ? falling : rising;
    const char* firstName = risingFirst ? "rising" : "falling";
    if (first.start > second.start) {
        report.Problem("seed %d plays the %s sweep first, the recording the other one", seed, firstName);
    } else {
        report.Note("seed %d: the %s sweep first, as recorded", seed, firstName);
    }
    const size_t before = NextNonZero(recording, 0);
    if (before < first.start && otherStreams) {
        report.Note("sound from %.3f s before the first sweep: the sound check", SecondsAt(before));
    } else if (before < first.start) {
        report.Problem("sound at %.3f s, before the first sweep", SecondsAt(before));
    }
    const size_t between = NextNonZero(recording, first.start + first.played);
    if (between < second.start) report.Problem("sound at %.3f s, between the sweeps", SecondsAt(between));
}

int Verdict(const CheckReport& report) {
    if (report.Problems() == 0) {
        std::printf("RESULT: PASS\n");
        return 0;
    }
    std::printf("RESULT: FAIL (%d problems)\n", report.Problems());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: recording_check RECORDING.wav|RECORDING.raw [--seed N --keys KEYS.log] "
                     "[--other-streams] [--protocol FILE --date YYYY.MM.DD [--date ...]]\n");
        return 2;
    }
    CheckReport report;

    report.Section("Recording");
    const Recording recording = LoadRecording(options.recording);
    if (!recording.problem.empty()) report.Problem("%s", recording.problem.c_str());
    const std::vector<int16_t>& samples = recording.samples;
    if (samples.empty()) {
        report.Problem("no samples to check");
        return Verdict(report);
    }
    report.Note("%s: %zu samples, %.1f s", options.recording.c_str(), samples.size(), SecondsAt(samples.size()));

    const StudyRecord grid = GridRecord();
    const std::vector<Stimulus> stimuli = RenderStimuli(grid);
    const std::vector<Found> found = FindStimuli(samples, stimuli);

    report.Section("Hearing-range sweeps");
    const SweepFinding rising = CheckSweep(samples, found, stimuli, StimulusKind::RisingSweep, kRisingSweep, report);
    const SweepFinding falling = CheckSweep(samples, found, stimuli, StimulusKind::FallingSweep, kFallingSweep, report);
    if (!rising.found || !falling.found) return Verdict(report);

    report.Section("Pips by carrier frequency");
    bool excluded[kGridSize] = {};
    const int cellsInStudy = CheckPips(found, stimuli, grid, rising.limit, falling.limit, excluded, report);

    report.Section("Matching tone");
    std::vector<bool> covered(samples.size(), false);
    const size_t lastPipEnd = CoverStimuli(samples, found, stimuli, covered);
    CheckToneRuns(samples, covered, cellsInStudy, options.otherStreams, std::min(rising.start, falling.start),
                  lastPipEnd, report);

    if (options.seed) {
        report.Section("Replay of the key log");
        CheckSweepOrder(samples, *options.seed, rising, falling, options.otherStreams, report);
        const KeyLog keys = ReadKeyLog(options.keys);
        if (!keys.problem.empty()) {
            report.Problem("%s", keys.problem.c_str());
        } else {
            ReplayInput input{&samples,
                              &stimuli,
                              *options.seed,
                              {},
                              std::max(rising.start + rising.played, falling.start + falling.played),
                              options.otherStreams};
            std::copy(excluded, excluded + kGridSize, input.excludedRows);
            ReplayTrials(input, keys, report);
            if (!options.protocol.empty()) {
                report.Section("Results protocol");
                const TrialPlan plan = PlanTrials(*options.seed, excluded, keys);
                ProtocolExpectation expected{options.dates, rising.limit, falling.limit, {}, &plan};
                std::copy(excluded, excluded + kGridSize, expected.excludedRows);
                CheckProtocol(options.protocol, expected, report);
            }
        }
    }
    return Verdict(report);
}
