/*
 * Lays out one study's results as tab-separated text. ProtocolText appends fixed headings and the
 * lists and tables built by the helpers here, which only read the record and share no other state.
 * Numbers go through CFormat, so the decimal separator stays a full stop. The date arrives as
 * ready text; ProtocolDate and ProtocolDateAt make it from the local time.
 */
#include "protocol/ProtocolText.h"

#include "record/CFormat.h"
#include "record/LocalTime.h"

#include <cmath>
#include <ctime>
#include <optional>

namespace {

std::string Heading(const StudyRecord& r, const std::string& date) {
    std::string text = "Протокол исследования\nСегодня - ";
    text += date;
    text +=
        CFormat("\nДиапазон исследованных частот гармоник: от %.2f - до %.0f Hz\n", r.m_dMeanLowHz, r.m_dMeanHighHz);
    return text;
}

// "%f\t" for each carrier frequency: the list of line 5 and both tables' column headers.
std::string FrequencyList(const StudyRecord& r) {
    std::string text;
    for (int f = 0; f < kGridSize; ++f) text += CFormat("%f\t", r.m_dPipHz[f]);
    return text;
}

// Widths are stored in seconds and shown in milliseconds: 0.004 becomes "4.000000".
std::string WidthList(const StudyRecord& r) {
    std::string text;
    for (int d = 0; d < kGridSize; ++d) text += CFormat("%f\t", r.m_dPipSigma[d] * 1000.0);
    return text;
}

std::string RowLabel(const StudyRecord& r, int d) { return CFormat("%.3f\t", r.m_dPipSigma[d] * 1000.0); }

// One line per width and one column per carrier, while the cells lie frequency first: width 1
// under carrier 2 is cell 17. Values print raw, so an excluded cell shows as -100000.00.
std::string HertzTable(const StudyRecord& r) {
    std::string text;
    for (int d = 0; d < kGridSize; ++d) {
        text += RowLabel(r, d);
        for (int f = 0; f < kGridSize; ++f) text += CFormat("%.2f\t", r.m_Cells[CellIndex(f, d)].dValue);
        text += "\n";
    }
    return text;
}

// A match in semitones from the carrier; an excluded cell and one without a match in words.
std::string SemitoneValue(double value, double carrierHz) {
    // The sign is tested first because the logarithm needs a positive ratio; 500 Hz against a 250
    // Hz carrier gives 12.00.
    if (value > 0.0) return CFormat("%.2f\t", Semitones(value, carrierHz));
    if (value < 0.0) return "не тестировалась\t";
    return "отказ\t";
}

std::string SemitoneTable(const StudyRecord& r) {
    std::string text;
    for (int d = 0; d < kGridSize; ++d) {
        text += RowLabel(r, d);
        for (int f = 0; f < kGridSize; ++f) text += SemitoneValue(r.m_Cells[CellIndex(f, d)].dValue, r.m_dPipHz[f]);
        text += "\n";
    }
    return text;
}

}  // namespace

std::string ProtocolText(const StudyRecord& r, const std::string& date) {
    std::string text = Heading(r, date);
    text += "Частоты гаусс-гармоник, использованные в исследовании (Hz):\n";
    text += FrequencyList(r);
    text += "\nДлительности гаусс-гармоник, использованные в исследовании (ms):\n";
    text += WidthList(r);
    // The width list ends without a line feed, so two here leave one blank line. The tab at the
    // end moves the carriers past the row-label column.
    text += "\n\nТаблица реально услышанных частот гармоник:\nДлина (ms):\tСгенерированные частоты (Hz):\n\t";
    text += FrequencyList(r) + "\n";
    text += HertzTable(r);
    text +=
        "\n\nТаблица реально услышанных частот гармоник:\nДлина (ms):\tСгенерированные частоты (в полутонах "
        "относительно частоты гауссгармоники):\n\t";
    text += FrequencyList(r) + "\n";
    text += SemitoneTable(r);
    return text;
}

namespace {

std::string DateText(const std::optional<std::tm>& local) {
    if (!local) return {};
    char buffer[128];
    const size_t length = std::strftime(buffer, sizeof buffer, "%Y.%m.%d", &*local);
    return std::string(buffer, length);
}

}  // namespace

std::string ProtocolDate() { return DateText(LocalTimeNow()); }

std::string ProtocolDateAt(std::time_t when) { return DateText(LocalTimeAt(when)); }
