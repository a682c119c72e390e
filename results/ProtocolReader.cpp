#include "results/ProtocolReader.h"

#include "platform/files/RegularFile.h"
#include "record/CFormat.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace {

constexpr int kProtocolLines = 32;
constexpr int kFirstHertzRow = 12;     // lines 12..19
constexpr int kFirstSemitoneRow = 25;  // lines 25..32
constexpr size_t kLargestProtocol = 1 << 20;

const char kTitle[] = "Протокол исследования";
const char kDatePrefix[] = "Сегодня - ";
const char kRangePrefix[] = "Диапазон исследованных частот гармоник: от ";
const char kRangeMiddle[] = " - до ";
const char kRangeSuffix[] = " Hz";
const char kFrequencyHeading[] = "Частоты гаусс-гармоник, использованные в исследовании (Hz):";
const char kWidthHeading[] = "Длительности гаусс-гармоник, использованные в исследовании (ms):";
const char kTableHeading[] = "Таблица реально услышанных частот гармоник:";
const char kHertzColumns[] = "Длина (ms):\tСгенерированные частоты (Hz):";
const char kSemitoneColumns[] =
    "Длина (ms):\tСгенерированные частоты (в полутонах относительно частоты гауссгармоники):";
const char kRefused[] = "отказ";
const char kExcluded[] = "не тестировалась";
constexpr double kExcludedHz = -100000.0;

// What went wrong where; parsing stops at the first fault.
struct Fault {
    int line;
    std::string what;
};

std::string Quoted(const std::string& text) {
    constexpr size_t kShown = 60;
    size_t cut = text.size();
    if (cut > kShown) {
        cut = kShown;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole characters
    }
    std::string quoted = "\"";
    quoted.append(text, 0, cut);
    if (cut < text.size()) quoted += "…";
    quoted += '"';
    return quoted;
}

std::string Expected(const std::string& expected, const std::string& found) {
    return "expected " + expected + ", found " + Quoted(found);
}

// The raw lines of the file, split at line feeds, before any decoding.
struct RawLines {
    std::vector<std::string_view> lines;
    bool endsWithLineFeed = false;
};

RawLines SplitLines(const std::string& bytes) {
    RawLines raw;
    std::string_view rest(bytes);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            raw.lines.push_back(rest);
            return raw;
        }
        raw.lines.push_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    raw.endsWithLineFeed = !bytes.empty();
    return raw;
}

// Line `number` (1-based) as UTF-8, or a fault when it is missing, ends in a carriage return or
// holds a zero byte. Every other byte has a character in Windows-1251 as Qt decodes it.
bool DecodeLine(const RawLines& raw, int number, std::string* text, Fault* fault) {
    if (number > static_cast<int>(raw.lines.size())) {
        const int lines = static_cast<int>(raw.lines.size());
        *fault = {number, lines == 0 ? "missing: the file is empty; a protocol has 32 lines"
                                     : "missing: the file ends after line " + std::to_string(lines) +
                                           "; a protocol has 32 lines"};
        return false;
    }
    const std::string_view bytes = raw.lines[static_cast<size_t>(number - 1)];
    if (!bytes.empty() && bytes.back() == '\r') {
        *fault = {number, "ends in a carriage return; a protocol's lines end in a line feed alone"};
        return false;
    }
    if (bytes.find('\0') != std::string_view::npos) {
        *fault = {number, "holds a zero byte; a protocol is Windows-1251 text"};
        return false;
    }
    QStringDecoder decoder("windows-1251");
    *text = QString(decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())))).toStdString();
    return true;
}

bool ExpectText(const std::string& text, const char* expected, int line, Fault* fault) {
    if (text == expected) return true;
    *fault = {line, Expected(std::string("\"") + expected + "\"", text)};
    return false;
}

// A number as printf's "%.Nf" prints it: an optional minus, digits without a leading zero
// (but a single 0), and for N > 0 a full stop followed by exactly N digits.
bool ParseFixed(const std::string& text, int decimals, double* value) {
    size_t i = text.empty() || text[0] != '-' ? 0 : 1;
    const size_t intStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == intStart || (text[intStart] == '0' && i - intStart > 1)) return false;
    if (decimals > 0) {
        if (i >= text.size() || text[i] != '.') return false;
        const size_t fracStart = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        if (i - fracStart != static_cast<size_t>(decimals)) return false;
    }
    if (i != text.size()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    *value += 0.0;  // a printed -0.00 is 0, as every store keeps it
    return error == std::errc() && end == text.data() + text.size();
}

// A minus sign, which printf also prints before a zero ("-0.00" of -0.001).
bool Signed(const std::string& text) { return !text.empty() && text[0] == '-'; }

std::string FixedExample(int decimals) {
    switch (decimals) {
        case 0: return "a whole number such as 15032";
        case 2: return "a number with two decimals such as 131.20";
        case 3: return "a number with three decimals such as 12.566";
        default: return "a number with six decimals such as 125.000000";
    }
}

// The values of a line in which every value is followed by a tab, the last one too.
bool SplitValues(const std::string& text, size_t count, int line, std::vector<std::string>* values, Fault* fault) {
    values->clear();
    size_t start = 0;
    for (size_t tab; (tab = text.find('\t', start)) != std::string::npos; start = tab + 1)
        values->push_back(text.substr(start, tab - start));
    if (start != text.size()) {
        *fault = {line, Expected("a tab after the last value", text.substr(start))};
        return false;
    }
    if (values->size() != count) {
        *fault = {line, "expected " + std::to_string(count) + " values each followed by a tab, found " +
                            std::to_string(values->size())};
        return false;
    }
    return true;
}

std::string ValuePlace(size_t index) { return "value " + std::to_string(index + 1); }

// The eight numbers "%f\t" of the frequency or width list; all above 0.
bool ParseList(const std::string& text, int line, std::array<double, kGridSize>* list, Fault* fault) {
    std::vector<std::string> values;
    if (!SplitValues(text, kGridSize, line, &values, fault)) return false;
    for (size_t i = 0; i < values.size(); ++i) {
        double value = 0.0;
        if (!ParseFixed(values[i], 6, &value) || value <= 0.0) {
            *fault = {line, ValuePlace(i) + ": " + Expected(FixedExample(6) + " above 0", values[i])};
            return false;
        }
        (*list)[i] = value;
    }
    return true;
}

bool ParseDate(const std::string& text, std::string* date, Fault* fault) {
    constexpr int kLine = 2;
    const std::string prefix = kDatePrefix;
    if (text.compare(0, prefix.size(), prefix) == 0) {
        const std::string rest = text.substr(prefix.size());
        bool valid = rest.empty();
        if (rest.size() == 10) {
            valid = true;
            for (size_t i = 0; i < rest.size(); ++i)
                valid = valid && (i == 4 || i == 7 ? rest[i] == '.' : rest[i] >= '0' && rest[i] <= '9');
        }
        if (valid) {
            *date = rest;
            return true;
        }
    }
    *fault = {kLine, Expected("\"" + prefix + "\" and a date such as 2011.05.17, or nothing", text)};
    return false;
}

bool ParseRange(const std::string& text, double* low, double* high, Fault* fault) {
    constexpr int kLine = 3;
    const std::string prefix = kRangePrefix, middle = kRangeMiddle, suffix = kRangeSuffix;
    const std::string shape = "\"" + prefix + "LOW" + middle + "HIGH" + suffix + "\"";
    const size_t at = text.find(middle, prefix.size());
    if (text.compare(0, prefix.size(), prefix) != 0 || at == std::string::npos || text.size() < suffix.size() ||
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0 ||
        at + middle.size() > text.size() - suffix.size()) {
        *fault = {kLine, Expected(shape, text)};
        return false;
    }
    const std::string lowText = text.substr(prefix.size(), at - prefix.size());
    const std::string highText = text.substr(at + middle.size(), text.size() - suffix.size() - at - middle.size());
    if (!ParseFixed(lowText, 2, low) || Signed(lowText)) {
        *fault = {kLine, "the lower limit: " + Expected(FixedExample(2) + ", not below 0", lowText)};
        return false;
    }
    if (!ParseFixed(highText, 0, high) || Signed(highText)) {
        *fault = {kLine, "the upper limit: " + Expected(FixedExample(0) + ", not below 0", highText)};
        return false;
    }
    // Each limit is the mean of its own sweeps, which never cross; the upper one prints rounded
    // to a whole hertz.
    if (*low > *high + 0.5) {
        *fault = {kLine, "the lower limit " + lowText + " Hz lies above the upper limit " + highText + " Hz"};
        return false;
    }
    return true;
}

// Each width of line 7 is derived from the carrier of the same place in line 5, as the grid
// makes it: sigma = pi / (2 f), printed in milliseconds with "%f".
bool ExpectWidthsOfCarriers(const std::array<double, kGridSize>& carrierHz,
                            const std::array<double, kGridSize>& widthMs, Fault* fault) {
    constexpr int kLine = 7;
    const double pi = 4.0 * std::atan(1.0);
    for (size_t i = 0; i < kGridSize; ++i) {
        const double c = carrierHz[i];
        const double width = ((1.0 / c) * pi) * 0.5 * 1000.0;
        // Half a unit of the sixth decimal for the width's own printing, and as much again as
        // the carrier's printing moves it.
        const double tolerance = 5e-7 + width / c * 5e-7 + 1e-12;
        if (std::fabs(widthMs[i] - width) <= tolerance) continue;
        *fault = {kLine, ValuePlace(i) + ": " +
                             Expected(CFormat("%f", width) + ", the width of carrier " + std::to_string(i + 1) +
                                          " of line 5 (" + CFormat("%g", c) + " Hz)",
                                      CFormat("%f", widthMs[i]))};
        return false;
    }
    return true;
}

// A table's column header: a tab, then the frequency list exactly as line 5 prints it.
bool ExpectColumns(const std::string& text, const std::string& frequencyLine, int line, Fault* fault) {
    if (text == "\t" + frequencyLine) return true;
    *fault = {line, Expected("a tab and the frequencies of line 5", text)};
    return false;
}

// A row's label is its width printed with three decimals ("%.3f").
bool ExpectRowLabel(const std::string& label, double widthMs, int line, int row, Fault* fault) {
    double value = 0.0;
    // The list of line 7 is itself rounded to six decimals, so either neighbour of a tie is right.
    if (ParseFixed(label, 3, &value) && std::fabs(value - widthMs) <= 0.0005 + 5e-7 + 1e-12) return true;
    *fault = {line,
              "the row label: " +
                  Expected(CFormat("%.3f", widthMs) + " (width " + std::to_string(row + 1) + " of line 7)", label)};
    return false;
}

std::string ColumnPlace(size_t f, double carrierHz) { return ValuePlace(f) + " (" + CFormat("%g", carrierHz) + " Hz)"; }

// One row of the hertz table: a matched frequency above 0, 0.00 (refused, or not yet answered) or
// -100000.00 (excluded) in each column.
bool ParseHertzRow(const std::string& text, const ParticipantResults& r, int d, std::array<double, kGridSize>* row,
                   Fault* fault) {
    const int line = kFirstHertzRow + d;
    std::vector<std::string> values;
    if (!SplitValues(text, kGridSize + 1, line, &values, fault)) return false;
    if (!ExpectRowLabel(values[0], r.widthMs[d], line, d, fault)) return false;
    for (size_t f = 0; f < kGridSize; ++f) {
        double value = 0.0;
        const std::string& cell = values[f + 1];
        if (!ParseFixed(cell, 2, &value) || (Signed(cell) && value != kExcludedHz)) {
            *fault = {line, ColumnPlace(f, r.carrierHz[f]) + ": " +
                                Expected("a matched frequency with two decimals, 0.00 or -100000.00", cell)};
            return false;
        }
        (*row)[f] = value;
    }
    return true;
}

// The semitones "%.2f" prints for a match printed as `hertz` against a carrier printed as
// `carrierHz` lie within the range those two printed numbers allow.
bool SemitonesAgree(double semitones, double hertz, double carrierHz) {
    const double lowHz = std::max(hertz - 0.005, 1e-9), highHz = hertz + 0.005;
    const double lowCarrier = carrierHz - 5e-7, highCarrier = carrierHz + 5e-7;
    const double least = Semitones(lowHz, highCarrier), most = Semitones(highHz, lowCarrier);
    return semitones >= least - 0.005 - 1e-9 && semitones <= most + 0.005 + 1e-9;
}

std::string SemitoneExpectation(double hertz, double carrierHz) {
    if (hertz > 0.0)
        return CFormat("%.2f", Semitones(hertz, carrierHz)) + " semitones from " + CFormat("%.2f", hertz) + " Hz";
    if (hertz < 0.0) return std::string("\"") + kExcluded + "\" as for -100000.00 Hz";
    return std::string("\"") + kRefused + "\" as for 0.00 Hz";
}

// One row of the semitone table, checked against the hertz table's row; fills the row's cells.
bool ParseSemitoneRow(const std::string& text, int d, const std::array<double, kGridSize>& hertz, ParticipantResults* r,
                      Fault* fault) {
    const int line = kFirstSemitoneRow + d;
    std::vector<std::string> values;
    if (!SplitValues(text, kGridSize + 1, line, &values, fault)) return false;
    if (!ExpectRowLabel(values[0], r->widthMs[d], line, d, fault)) return false;
    const bool rangeTested = r->lowLimitHz != 0.0 || r->highLimitHz != 0.0;
    for (int f = 0; f < kGridSize; ++f) {
        const std::string& cell = values[static_cast<size_t>(f) + 1];
        const double hz = hertz[static_cast<size_t>(f)];
        ResultsCell& out = r->cells[CellIndex(f, d)];
        double semitones = 0.0;
        bool agrees = false;
        if (hz > 0.0) {
            agrees = ParseFixed(cell, 2, &semitones) && SemitonesAgree(semitones, hz, r->carrierHz[f]);
            // The table's semitones, as the pooled table defines them, from the matched hertz; the
            // protocol's own two decimals are only checked against them.
            out = {CellAnswer::Matched, hz, Semitones(hz, r->carrierHz[f]), std::nullopt};
        } else if (hz < 0.0) {
            agrees = cell == kExcluded;
            out = {CellAnswer::Excluded, 0.0, 0.0, std::nullopt};
        } else {
            agrees = cell == kRefused;
            out = {rangeTested ? CellAnswer::Refused : CellAnswer::Untested, 0.0, 0.0, std::nullopt};
        }
        if (!agrees) {
            *fault = {line, ColumnPlace(static_cast<size_t>(f), r->carrierHz[f]) + ": " +
                                Expected(SemitoneExpectation(hz, r->carrierHz[f]) + " in line " +
                                             std::to_string(kFirstHertzRow + d),
                                         cell)};
            return false;
        }
    }
    return true;
}

bool Parse(const RawLines& raw, ParticipantResults* r, Fault* fault) {
    std::string text;
    const auto line = [&](int number) { return DecodeLine(raw, number, &text, fault); };
    if (!line(1) || !ExpectText(text, kTitle, 1, fault)) return false;
    if (!line(2) || !ParseDate(text, &r->date, fault)) return false;
    if (!line(3) || !ParseRange(text, &r->lowLimitHz, &r->highLimitHz, fault)) return false;
    if (!line(4) || !ExpectText(text, kFrequencyHeading, 4, fault)) return false;
    if (!line(5) || !ParseList(text, 5, &r->carrierHz, fault)) return false;
    const std::string frequencyLine = text;
    if (!line(6) || !ExpectText(text, kWidthHeading, 6, fault)) return false;
    if (!line(7) || !ParseList(text, 7, &r->widthMs, fault) || !ExpectWidthsOfCarriers(r->carrierHz, r->widthMs, fault))
        return false;
    if (!line(8) || !ExpectText(text, "", 8, fault)) return false;
    if (!line(9) || !ExpectText(text, kTableHeading, 9, fault)) return false;
    if (!line(10) || !ExpectText(text, kHertzColumns, 10, fault)) return false;
    if (!line(11) || !ExpectColumns(text, frequencyLine, 11, fault)) return false;
    std::array<std::array<double, kGridSize>, kGridSize> hertz{};
    for (int d = 0; d < kGridSize; ++d)
        if (!line(kFirstHertzRow + d) || !ParseHertzRow(text, *r, d, &hertz[static_cast<size_t>(d)], fault))
            return false;
    if (!line(20) || !ExpectText(text, "", 20, fault)) return false;
    if (!line(21) || !ExpectText(text, "", 21, fault)) return false;
    if (!line(22) || !ExpectText(text, kTableHeading, 22, fault)) return false;
    if (!line(23) || !ExpectText(text, kSemitoneColumns, 23, fault)) return false;
    if (!line(24) || !ExpectColumns(text, frequencyLine, 24, fault)) return false;
    for (int d = 0; d < kGridSize; ++d)
        if (!line(kFirstSemitoneRow + d) || !ParseSemitoneRow(text, d, hertz[static_cast<size_t>(d)], r, fault))
            return false;
    if (raw.lines.size() > kProtocolLines) {
        *fault = {kProtocolLines + 1, "expected the end of the file: a protocol has 32 lines"};
        return false;
    }
    if (!raw.endsWithLineFeed) {
        *fault = {kProtocolLines, "expected a line feed at the end of the line"};
        return false;
    }
    return true;
}

// "protocol-" and the first 16 hex digits of the file's SHA-256.
std::string SessionIdOf(const std::string& sha256) { return "protocol-" + sha256.substr(0, 16); }

std::string ParticipantFromPath(const std::string& path) {
    const QFileInfo info(QFile::decodeName(path.c_str()));
    QString name = info.fileName();
    if (name.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive)) name.chop(4);
    return name.toStdString();
}

}  // namespace

namespace {

// The line of the first character beyond ASCII of a file that is valid UTF-8 (a protocol opened
// and saved again by an editor), or 0. Windows-1251's Cyrillic is next to never valid UTF-8.
int Utf8Line(const std::string& bytes) {
    const size_t first =
        std::find_if(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; }) - bytes.begin();
    if (first == bytes.size()) return 0;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (utf8.hasError() || decoded.isEmpty()) return 0;
    return 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(first), '\n'));
}

}  // namespace

bool ParseProtocol(const std::string& bytes, ParticipantResults* results, ProtocolFault* fault) {
    if (const int line = Utf8Line(bytes)) {
        if (fault) *fault = {line, "this file is UTF-8; a protocol is Windows-1251 (save it again in that encoding)"};
        return false;
    }
    ParticipantResults parsed;
    Fault found{0, {}};
    if (!Parse(SplitLines(bytes), &parsed, &found)) {
        if (fault) *fault = {found.line, found.what};
        return false;
    }
    parsed.source = ResultsSource::ProtocolFile;
    parsed.participant = results->participant;
    parsed.sessionId = results->sessionId;
    parsed.origin = results->origin;
    *results = std::move(parsed);
    return true;
}

bool ReadProtocolFile(const std::string& path, ParticipantResults* results, ProtocolFault* fault, std::string* sha256) {
    std::string error;
    bool large = false;
    const std::optional<std::string> bytes = ReadRegularFile(path, kLargestProtocol, &error, &large);
    if (!bytes) {
        if (fault) *fault = {0, large ? error + "; a protocol is a few kilobytes" : "cannot be read: " + error};
        return false;
    }
    const std::string& content = *bytes;
    ParticipantResults parsed;
    if (!ParseProtocol(content, &parsed, fault)) return false;
    const std::string hash = ProtocolSha256(content);
    parsed.participant = ParticipantFromPath(path);
    parsed.sessionId = SessionIdOf(hash);
    parsed.origin = path;
    *results = std::move(parsed);
    if (sha256) *sha256 = hash;
    return true;
}

std::string ProtocolSha256(const std::string& bytes) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())), QCryptographicHash::Sha256);
    return digest.toHex().toStdString();
}

std::string ProtocolSessionId(const std::string& bytes) { return SessionIdOf(ProtocolSha256(bytes)); }

std::string ProtocolFaultText(const std::string& path, const ProtocolFault& fault) {
    if (fault.line <= 0) return path + ": " + fault.what;
    return path + ": line " + std::to_string(fault.line) + ": " + fault.what;
}
