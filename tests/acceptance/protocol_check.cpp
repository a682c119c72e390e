/*
 * Judges a protocol file from the outside in: raw bytes, Windows-1251 text, line count, fixed
 * lines, date, limits and then the two tables. Bytes that cannot be read or converted, or a wrong
 * line count, end the check, because later steps pick lines by number; other problems are reported
 * and the check goes on. The hertz table is held against the key log's trials and the excluded
 * frequencies. The numbers read from it then serve as the measure for the exclusion rule and the
 * semitone table, so it has to be checked before them.
 */
#include "tests/acceptance/protocol_check.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

constexpr size_t kLineCount = 32;
constexpr int kFirstTableLine = 12;   // 1-based: the row of width index 0 in the hertz table
constexpr int kSecondTableLine = 25;  // and in the semitone table
// Column f of both tables, and the frequency its semitones are counted from. Each is twice the one
// before, so neighbouring columns lie 12 semitones apart.
constexpr double kPipHz[kGridSize] = {125, 250, 500, 1000, 2000, 4000, 8000, 16000};
const char* const kRowLabels[kGridSize] = {"12.566", "6.283", "3.142", "1.571", "0.785", "0.393", "0.196", "0.098"};
// The minus sign matters later: the semitone check tells an excluded cell from a refused one,
// 0.00, by it.
const char kExcludedHz[] = "-100000.00";
const char kExcludedWord[] = "не тестировалась";
const char kRefusedWord[] = "отказ";
const char kFrequencies[] =
    "125.000000\t250.000000\t500.000000\t1000.000000\t2000.000000\t4000.000000\t"
    "8000.000000\t16000.000000\t";
const char kWidths[] = "12.566371\t6.283185\t3.141593\t1.570796\t0.785398\t0.392699\t0.196350\t0.098175\t";
const char kTableTitle[] = "Таблица реально услышанных частот гармоник:";
const char kLimitsHead[] = "Диапазон исследованных частот гармоник: от ";

// The lines whose whole text is fixed, 1-based.
struct FixedLine {
    int number;
    std::string text;
};

std::vector<FixedLine> FixedLines() {
    return {{1, "Протокол исследования"},
            {4, "Частоты гаусс-гармоник, использованные в исследовании (Hz):"},
            {5, kFrequencies},
            {6, "Длительности гаусс-гармоник, использованные в исследовании (ms):"},
            {7, kWidths},
            {8, ""},
            {9, kTableTitle},
            {10, "Длина (ms):\tСгенерированные частоты (Hz):"},
            {11, std::string("\t") + kFrequencies},
            {20, ""},
            {21, ""},
            {22, kTableTitle},
            {23, "Длина (ms):\tСгенерированные частоты (в полутонах относительно частоты гауссгармоники):"},
            {24, std::string("\t") + kFrequencies}};
}

// Two decimals, as in the hertz cells: 440.0 becomes "440.00", so a computed pitch can be compared
// with a cell as text.
std::string Printf2(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Tabs and carriage returns made visible, for messages.
std::string Shown(const std::string& line) {
    std::string shown;
    for (char c : line) shown += c == '\t' ? std::string("→") : c == '\r' ? std::string("\\r") : std::string(1, c);
    return "\"" + shown + "\"";
}

// Binary mode keeps the bytes as stored, which CheckBytes relies on. An empty file gives an empty
// string, not the missing value that stands for a failed open.
std::optional<std::string> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The byte form: no byte-order mark, no carriage return or zero byte, the last byte a line feed,
// 32 line feeds in all.
void CheckBytes(const std::string& bytes, CheckReport& report) {
    // Searching backwards from position 0 tests the start of the file only.
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) report.Problem("the file begins with a UTF-8 byte-order mark");
    const size_t cr = bytes.find('\r');
    if (cr != std::string::npos) report.Problem("a carriage return at byte %zu: lines end in a line feed only", cr);
    const size_t zero = bytes.find('\0');
    if (zero != std::string::npos) report.Problem("a zero byte at byte %zu", zero);
    // Emptiness is tested first because back() on an empty string is undefined.
    if (bytes.empty() || bytes.back() != '\n') report.Problem("the file does not end with a line feed");
    const auto feeds = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    if (feeds != kLineCount) report.Problem("%zu line feeds; the protocol has %zu lines", feeds, kLineCount);
}

// Windows-1251 to UTF-8; empty with a problem reported when a byte is none of that code page.
std::optional<std::string> FromWindows1251(const std::string& bytes, CheckReport& report) {
    iconv_t convert = iconv_open("UTF-8", "WINDOWS-1251");
    // A failed iconv_open returns -1 cast to the handle type, not null.
    if (convert == reinterpret_cast<iconv_t>(-1)) {
        report.Problem("iconv cannot convert from Windows-1251 here: %s", std::strerror(errno));
        return std::nullopt;
    }
    // iconv takes a pointer to non-const input, so it works on a copy.
    std::string in = bytes;
    // A Windows-1251 character takes at most three bytes in UTF-8, as the euro sign does, so the
    // output cannot run full and an error below can only come from the input.
    std::string out(bytes.size() * 3 + 1, '\0');
    char* inAt = in.data();
    size_t inLeft = in.size();
    char* outAt = out.data();
    size_t outLeft = out.size();
    const size_t done = iconv(convert, &inAt, &inLeft, &outAt, &outLeft);
    iconv_close(convert);
    if (done == static_cast<size_t>(-1)) {
        // iconv leaves the input pointer on the byte it could not convert, which gives the offset
        // to report.
        const size_t at = static_cast<size_t>(inAt - in.data());
        report.Problem("byte 0x%02X at %zu is no Windows-1251 character", static_cast<unsigned char>(in[at]), at);
        return std::nullopt;
    }
    // outLeft is the unused tail; cutting it off leaves just the converted text.
    out.resize(out.size() - outLeft);
    return out;
}

// Empty parts are kept, so n separators give n + 1 parts: "a", tab, "b", tab gives "a", "b" and
// "". TableCells and the line count both rely on that last empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1) {
        parts.push_back(text.substr(from, at - from));
    }
    parts.push_back(text.substr(from));
    return parts;
}

// "-?digits.dd" with exactly `decimals` digits after the point (none and no point for 0).
bool IsFixedPoint(const std::string& text, size_t decimals) {
    size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
    const size_t digitsFrom = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    // Refuses an empty text, a lone minus and ".50": at least one digit must stand before the
    // point.
    if (i == digitsFrom) return false;
    if (decimals == 0) return i == text.size();
    if (i >= text.size() || text[i] != '.') return false;
    // Everything behind the point counts: "12.5" gives 1 and "12.566" gives 3, so both are refused
    // where two decimals are asked for.
    const size_t fraction = text.size() - i - 1;
    for (size_t j = i + 1; j < text.size(); ++j) {
        if (!std::isdigit(static_cast<unsigned char>(text[j]))) return false;
    }
    return fraction == decimals;
}

// A table line: the row label, eight values, each followed by a tab; empty when it is not so.
std::vector<std::string> TableCells(const std::string& line, int lineNumber, int row, CheckReport& report) {
    std::vector<std::string> fields = Split(line, '\t');
    // The label, eight values and the empty part behind the last tab make ten fields. A line
    // without its closing tab has only nine and is refused.
    if (fields.size() != kGridSize + 2 || !fields.back().empty()) {
        report.Problem("line %d: %zu tab-separated fields (nine values, each followed by a tab, make 10): %s",
                       lineNumber, fields.size(), Shown(line).c_str());
        return {};
    }
    // A wrong label is reported but the values are still used, because the line's position decides
    // which width it stands for.
    if (fields[0] != kRowLabels[row]) {
        report.Problem("line %d: the row label is \"%s\", not %s", lineNumber, fields[0].c_str(), kRowLabels[row]);
    }
    return {fields.begin() + 1, fields.end() - 1};
}

// Column first, then row: f = 3 and d = 0 give "(3, 0) 1000 Hz, 12.566 ms".
std::string CellName(int f, int d) {
    std::string name = "(";
    name += std::to_string(f);
    name += ", ";
    name += std::to_string(d);
    name += ") ";
    name += std::to_string(static_cast<int>(kPipHz[f]));
    name += " Hz, ";
    name += kRowLabels[d];
    name += " ms";
    return name;
}

struct Limits {
    double low = 0.0;
    double high = 0.0;
};

// Line 3: the limits, printed with %.2f and %.0f.
std::optional<Limits> ParseLimits(const std::string& line, CheckReport& report) {
    const std::string head = kLimitsHead;
    const std::string middle = " - до ";
    const std::string tail = " Hz";
    // Starts behind the head, so the lower limit's length cannot go below zero; on a line shorter
    // than the head, find simply gives npos.
    const size_t mid = line.find(middle, head.size());
    // The size test comes before the compare, which would throw if its start position wrapped
    // round on a short line.
    const bool shaped = line.rfind(head, 0) == 0 && mid != std::string::npos && line.size() >= mid + tail.size() &&
                        line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
    // With "20.51 - до 15000 Hz" behind the head, low becomes "20.51" and high "15000". A
    // misshapen line leaves both empty.
    const std::string low = shaped ? line.substr(head.size(), mid - head.size()) : "";
    const std::string high =
        shaped ? line.substr(mid + middle.size(), line.size() - tail.size() - mid - middle.size()) : "";
    if (!shaped || !IsFixedPoint(low, 2) || !IsFixedPoint(high, 0)) {
        report.Problem("line 3 is not \"%s%%.2f - до %%.0f Hz\": %s", kLimitsHead, Shown(line).c_str());
        return std::nullopt;
    }
    return Limits{std::strtod(low.c_str(), nullptr), std::strtod(high.c_str(), nullptr)};
}

// The printed limits against the ranges that the recorded sweeps allow, widened by the rounding
// of the print.
void CheckLimits(const Limits& printed, const ProtocolExpectation& expected, CheckReport& report) {
    const HzRange& low = expected.lowLimit;
    const HzRange& high = expected.highLimit;
    // Two decimals shift a value by up to 0.005: a recorded 31.254 prints as 31.25, which still
    // passes the bound of 31.249.
    if (printed.low < low.low - 0.005 || printed.low > low.high + 0.005) {
        report.Problem("lower limit %.2f Hz: the rising sweep, as recorded, stored %.2f .. %.2f Hz", printed.low,
                       low.low, low.high);
    }
    // Without decimals the shift is up to half a hertz: 15000.4 prints as 15000 and passes the
    // bound of 14999.9.
    if (printed.high < high.low - 0.5 || printed.high > high.high + 0.5) {
        report.Problem("upper limit %.0f Hz: the falling sweep, as recorded, stored %.2f .. %.2f Hz", printed.high,
                       high.low, high.high);
    }
    report.Note("limits %.2f and %.0f Hz; the recorded sweeps allow %.2f .. %.2f and %.2f .. %.2f Hz", printed.low,
                printed.high, low.low, low.high, high.low, high.high);
}

// The value AnswerMatched stores is the newest matching-tone sample's frequency: at the end of a
// block gliding from `fromHz` to the sliders' pitch. Moves the process-wide glide state, which
// nothing reads after the replay.
double GlideEndHz(double fromHz, const SliderPositions& to) {
    // The generator leaves its result in a record, so it gets a scratch one; the samples in the
    // block are not looked at.
    StudyRecord scratch;
    HeldSliders sliders(to.note, to.cent);
    std::vector<int16_t> block(kBufferCapacitySamples);
    // Has to be set before the step is generated, as the glide starts from it.
    g_dTonePrevHz = fromHz;
    GenerateMatchingToneStep(scratch, sliders, block.data());
    return scratch.m_dMatchHz;
}

// A matched value must be the pitch of the sliders as the trial's keys left them, reached or
// still a block's glide away from one of the pitches the tone held before.
bool MatchesSliders(const std::string& printed, const TrialPlan& plan, size_t trial) {
    // Needs at least one step in the trial; the last one holds the sliders as they stood at the
    // answer.
    const SliderPositions& last = plan.trials[trial].steps.back();
    // Two starts are possible without any earlier step: 440 Hz, the tone's value at program start,
    // and the final pitch itself, for a glide already finished.
    std::vector<double> from{440.0, MatchingToneHz(last.note, last.cent)};
    // Goes back one trial, since the tone may still be leaving a pitch held there. Trial 0 has
    // none before it, and subtracting 1 would wrap the unsigned index.
    for (size_t t = trial > 0 ? trial - 1 : 0; t <= trial; ++t) {
        for (const SliderPositions& p : plan.trials[t].steps) from.push_back(MatchingToneHz(p.note, p.cent));
    }
    for (double hz : from) {
        if (Printf2(GlideEndHz(hz, last)) == printed) return true;
    }
    return false;
}

// Counts what the recording and the key log ask of a cell, even when its printed value is wrong. A
// readable cell that was never answered is in none of the three.
struct CellCounts {
    int matched = 0;
    int refused = 0;
    int excluded = 0;
};

// The hertz table against the recording's excluded rows and the key log's answers; fills `values`
// with the printed numbers.
CellCounts CheckHertzTable(const std::vector<std::string>& lines, const ProtocolExpectation& expected,
                           double values[kCellCount], bool readable[kCellCount], CheckReport& report) {
    const TrialPlan& plan = *expected.plan;
    int answeredBy[kCellCount];
    // -1 marks a cell without an answer; if two trials name the same cell, the later one stands.
    std::fill(answeredBy, answeredBy + kCellCount, -1);
    for (size_t t = 0; t < plan.trials.size(); ++t) {
        answeredBy[CellIndex(plan.trials[t].freqIndex, plan.trials[t].durIndex)] = static_cast<int>(t);
    }
    CellCounts counts;
    for (int d = 0; d < kGridSize; ++d) {
        const int number = kFirstTableLine + d;
        const std::vector<std::string> cells = TableCells(lines[static_cast<size_t>(number - 1)], number, d, report);
        // A misshapen row comes back empty and is skipped whole, so its cells stay unreadable for
        // the semitone check too.
        for (int f = 0; f < kGridSize && !cells.empty(); ++f) {
            const std::string& text = cells[static_cast<size_t>(f)];
            const int cell = CellIndex(f, d);
            if (!IsFixedPoint(text, 2)) {
                report.Problem("line %d, cell %s: \"%s\" is no %%.2f number", number, CellName(f, d).c_str(),
                               text.c_str());
                continue;
            }
            values[cell] = std::strtod(text.c_str(), nullptr);
            // Set before the value is judged: the semitone table must agree with the hertz table
            // as printed, right or wrong.
            readable[cell] = true;
            const int trial = answeredBy[cell];
            // Exclusion is asked first, so a cell of an excluded frequency must hold the excluded
            // value even if the key log has an answer for it.
            if (expected.excludedRows[f]) {
                ++counts.excluded;
                if (text != kExcludedHz) {
                    report.Problem("cell %s: %s, but its frequency is out of the study (%s)", CellName(f, d).c_str(),
                                   text.c_str(), kExcludedHz);
                }
            } else if (trial < 0) {
                report.Problem("cell %s: %s; the key log never answered it", CellName(f, d).c_str(), text.c_str());
            } else if (!plan.trials[static_cast<size_t>(trial)].matched) {
                ++counts.refused;
                if (text != "0.00") {
                    report.Problem("cell %s: %s; trial %d refused it (key 6), which stores 0.00",
                                   CellName(f, d).c_str(), text.c_str(), trial + 1);
                }
            } else {
                ++counts.matched;
                const SliderPositions& last = plan.trials[static_cast<size_t>(trial)].steps.back();
                // A match must also be above zero, because the semitone check reads zero as
                // refused and a negative number as excluded.
                if (!(values[cell] > 0.0) || !MatchesSliders(text, plan, static_cast<size_t>(trial))) {
                    report.Problem(
                        "cell %s: %s Hz; trial %d matched it (key 5) with the sliders at note %d, cent %d: "
                        "%.2f Hz",
                        CellName(f, d).c_str(), text.c_str(), trial + 1, last.note, last.cent,
                        MatchingToneHz(last.note, last.cent));
                }
            }
        }
    }
    return counts;
}

// Excluded columns are whole, and lie outside the printed limits; a carrier within the print's
// rounding of a limit may go either way.
void CheckExclusionAgainstLimits(const Limits& printed, const double values[kCellCount], CheckReport& report) {
    for (int f = 0; f < kGridSize; ++f) {
        int excluded = 0;
        // Comparing doubles exactly works here, as -100000 is a whole number that a double holds
        // without rounding.
        for (int d = 0; d < kGridSize; ++d) excluded += values[CellIndex(f, d)] == -100000.0 ? 1 : 0;
        const double hz = kPipHz[f];
        // With a printed lower limit of 125.00, the 125 Hz column is neither below 124.995 nor at
        // or above 125.005, so neither rule applies and both outcomes pass.
        const bool mustGo = hz < printed.low - 0.005 || hz > printed.high + 0.5;
        const bool mustStay = hz >= printed.low + 0.005 && hz <= printed.high - 0.5;
        if (excluded != 0 && excluded != kGridSize) {
            report.Problem("%.0f Hz: %d of its 8 cells excluded; a frequency is excluded as a whole", hz, excluded);
        } else if (mustGo && excluded == 0) {
            report.Problem("%.0f Hz lies outside the printed limits but is not excluded", hz);
        } else if (mustStay && excluded != 0) {
            report.Problem("%.0f Hz lies inside the printed limits but is excluded", hz);
        }
    }
}

// The semitone table from the hertz table: 12 * log2(v / f) for a match, the two words otherwise.
// The hertz values are known to two decimals only, so the semitones may differ by that rounding.
void CheckSemitoneTable(const std::vector<std::string>& lines, const double values[kCellCount],
                        const bool readable[kCellCount], CheckReport& report) {
    int checked = 0;
    for (int d = 0; d < kGridSize; ++d) {
        const int number = kSecondTableLine + d;
        const std::vector<std::string> cells = TableCells(lines[static_cast<size_t>(number - 1)], number, d, report);
        for (int f = 0; f < kGridSize && !cells.empty(); ++f) {
            const int cell = CellIndex(f, d);
            // Without a hertz value there is nothing to derive the semitones from.
            if (!readable[cell]) continue;
            const std::string& text = cells[static_cast<size_t>(f)];
            const double v = values[cell];
            ++checked;
            // Handled before the logarithm, which has no finite value for zero or less.
            if (v < 0.0 || v == 0.0) {
                const char* word = v < 0.0 ? kExcludedWord : kRefusedWord;
                if (text != word) {
                    report.Problem("line %d, cell %s: \"%s\" where the hertz table's %.2f asks for \"%s\"", number,
                                   CellName(f, d).c_str(), text.c_str(), v, word);
                }
                continue;
            }
            // 1000 Hz heard for a 500 Hz column gives 12.00, and 250 Hz gives -12.00.
            const double semitones = 12.0 * std::log(v / kPipHz[f]) / std::log(2.0);
            // Adds the rounding of the semitones, the rounding of the hertz value turned into
            // semitones, and a trace for floating point. At 125 Hz the middle part is about
            // 0.0007, so the slack is near 0.0057; it shrinks as the pitch rises.
            const double slack = 0.005 + 12.0 / std::log(2.0) * 0.005 / v + 1e-9;
            if (!IsFixedPoint(text, 2) || std::fabs(std::strtod(text.c_str(), nullptr) - semitones) > slack) {
                report.Problem("line %d, cell %s: \"%s\" semitones; %.2f Hz against %.0f Hz is %.4f", number,
                               CellName(f, d).c_str(), text.c_str(), v, kPipHz[f], semitones);
            }
        }
    }
    report.Note("semitone table: %d cells checked against the hertz table", checked);
}

}  // namespace

void CheckProtocol(const std::string& path, const ProtocolExpectation& expected, CheckReport& report) {
    const std::optional<std::string> bytes = ReadBytes(path);
    if (!bytes) {
        report.Problem("cannot read the protocol %s", path.c_str());
        return;
    }
    // Byte problems do not end the check, so one run can report them together with wrong contents.
    CheckBytes(*bytes, report);
    const std::optional<std::string> text = FromWindows1251(*bytes, report);
    if (!text) return;
    std::vector<std::string> lines = Split(*text, '\n');
    // The closing line feed leaves one empty part, dropped here. A file lacking only that line
    // feed still counts 32 lines, and CheckBytes has already reported it.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (lines.size() != kLineCount) {
        report.Problem("%zu lines; the protocol has %zu", lines.size(), kLineCount);
        return;
    }
    report.Note("%s: %zu bytes in %zu lines, Windows-1251", path.c_str(), bytes->size(), lines.size());

    for (const FixedLine& fixed : FixedLines()) {
        const std::string& line = lines[static_cast<size_t>(fixed.number - 1)];
        if (line != fixed.text) {
            report.Problem("line %d is %s, not %s", fixed.number, Shown(line).c_str(), Shown(fixed.text).c_str());
        }
    }
    bool dated = false;
    // One matching date is enough; with an empty list the line is reported as a problem.
    for (const std::string& date : expected.dates) dated = dated || lines[1] == "Сегодня - " + date;
    if (!dated) report.Problem("line 2 is %s, not \"Сегодня - \" and the date of the run", Shown(lines[1]).c_str());

    const std::optional<Limits> limits = ParseLimits(lines[2], report);
    if (limits) CheckLimits(*limits, expected, report);

    // Cells that cannot be read keep 0.0 and false; the flag is what tells such a cell from a
    // refusal printed as 0.00.
    double values[kCellCount] = {};
    bool readable[kCellCount] = {};
    const CellCounts counts = CheckHertzTable(lines, expected, values, readable, report);
    report.Note("hertz table: %d cells matched, %d refused, %d excluded", counts.matched, counts.refused,
                counts.excluded);
    if (limits) CheckExclusionAgainstLimits(*limits, values, report);
    CheckSemitoneTable(lines, values, readable, report);
}
