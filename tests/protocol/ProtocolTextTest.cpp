/*
 * Checks the study report as text, from a whole worked example down to single cells, the date, the
 * locale and the Windows-1251 form. ExampleRecord and ExampleText are the two halves of that
 * example, a record and the report it must give, so a change to one needs the matching change to
 * the other. Lines and Cells cut a report into pieces that the tests address by fixed position:
 * with lines counted from 0, the hertz rows start at 11 and the semitone rows at 24, one row for
 * each width index. A line added to or removed from the report therefore shifts these numbers in
 * several tests.
 */
#include "platform/files/File.h"
#include "protocol/ProtocolText.h"
#include "record/RandomSource.h"
#include "testing/ScriptedRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The record of the worked example: limits 31.25 / 15031.7 (the 16000 Hz column excluded),
// answers in the row of width index 0 only.
StudyRecord ExampleRecord() {
    StudyRecord record;
    ScriptedRandom random({0});
    ResetStudyRecord(record, random, 0);
    record.m_dMeanLowHz = 31.25;
    record.m_dMeanHighHz = 15031.7;
    // CellIndex takes the frequency first and the width second, so this excludes frequency 7 for
    // every width. The loop below stops at frequency 6 and leaves the mark in row 0.
    for (int d = 0; d < kGridSize; ++d) record.m_Cells[CellIndex(7, d)] = {kExcludedValue, CELL_EXCLUDED};
    // The refused and the untested cell both hold 0.0, and the expected text shows them alike:
    // 0.00 in hertz, "отказ" in semitones.
    const ResultCell row0[7] = {{131.2, CELL_MATCHED}, {0.0, CELL_REFUSED},    {497.31, CELL_MATCHED},
                                {0.0, CELL_UNTESTED},  {2011.6, CELL_MATCHED}, {3890.25, CELL_MATCHED},
                                {8120.0, CELL_MATCHED}};
    for (int f = 0; f < 7; ++f) record.m_Cells[CellIndex(f, 0)] = row0[f];
    return record;
}

// Row labels carry three decimals, while the list of widths in the report's head carries six:
// 12.566371 there is 12.566 here.
const char* const kLabels[kGridSize] = {"12.566", "6.283", "3.142", "1.571", "0.785", "0.393", "0.196", "0.098"};

std::string ExampleText() {
    const std::string columns =
        "\t125.000000\t250.000000\t500.000000\t1000.000000\t2000.000000\t4000.000000\t8000.000000\t16000.000000\t\n";
    // The lower limit is printed with two decimals and the upper one with none, so 15031.7 becomes
    // 15032. Rows of values end in a tab before the line break.
    std::string text =
        "Протокол исследования\n"
        "Сегодня - 2011.05.17\n"
        "Диапазон исследованных частот гармоник: от 31.25 - до 15032 Hz\n"
        "Частоты гаусс-гармоник, использованные в исследовании (Hz):\n"
        "125.000000\t250.000000\t500.000000\t1000.000000\t2000.000000\t4000.000000\t8000.000000\t16000.000000\t\n"
        "Длительности гаусс-гармоник, использованные в исследовании (ms):\n"
        "12.566371\t6.283185\t3.141593\t1.570796\t0.785398\t0.392699\t0.196350\t0.098175\t\n"
        "\n"
        "Таблица реально услышанных частот гармоник:\n"
        "Длина (ms):\tСгенерированные частоты (Hz):\n" +
        columns + "12.566\t131.20\t0.00\t497.31\t0.00\t2011.60\t3890.25\t8120.00\t-100000.00\t\n";
    for (int d = 1; d < kGridSize; ++d)
        text += std::string(kLabels[d]) + "\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t-100000.00\t\n";
    // The second table gives 12 * log2(heard / carrier): 131.2 Hz against 125 Hz is a ratio of
    // 1.0496, or 0.84 semitones, and 3890.25 against 4000 gives -0.48.
    text +=
        "\n"
        "\n"
        "Таблица реально услышанных частот гармоник:\n"
        "Длина (ms):\tСгенерированные частоты (в полутонах относительно частоты гауссгармоники):\n" +
        columns + "12.566\t0.84\tотказ\t-0.09\tотказ\t0.10\t-0.48\t0.26\tне тестировалась\t\n";
    for (int d = 1; d < kGridSize; ++d)
        text += std::string(kLabels[d]) + "\tотказ\tотказ\tотказ\tотказ\tотказ\tотказ\tотказ\tне тестировалась\t\n";
    return text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Empty lines are kept, since their positions matter: "a\n\nb" gives "a", "" and "b". A final
    // line break adds no empty entry.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Table cells of a line, without its row label.
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    // A cell counts only if a tab closes it, so "12.566\t131.20\t0.00\t" gives two cells. In a
    // line without tabs, npos + 1 wraps to 0 and the result is empty.
    size_t start = line.find('\t') + 1;
    for (size_t end; (end = line.find('\t', start)) != std::string::npos; start = end + 1)
        cells.push_back(line.substr(start, end - start));
    return cells;
}

TEST(ProtocolText, WorkedExampleByteForByte) {
    const std::string text = ProtocolText(ExampleRecord(), "2011.05.17");
    EXPECT_EQ(text, ExampleText());
    // Line by line too, so that a failure names the line.
    const auto got = Lines(text), want = Lines(ExampleText());
    // Stops the test before the loop, which indexes `got` by the length of `want`.
    ASSERT_EQ(got.size(), 32u);
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
}

TEST(ProtocolText, ShapeLinesAndEndings) {
    const std::string text = ProtocolText(ExampleRecord(), "2011.05.17");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 32);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.compare(text.size() - 2, 2, "\t\n"), 0);
    const auto lines = Lines(text);
    for (int d = 0; d < kGridSize; ++d) {
        EXPECT_EQ(lines[11 + d].substr(0, lines[11 + d].find('\t')), kLabels[d]);
        EXPECT_EQ(lines[24 + d].substr(0, lines[24 + d].find('\t')), kLabels[d]);
        EXPECT_EQ(Cells(lines[11 + d]).size(), 8u);
        EXPECT_EQ(Cells(lines[24 + d]).size(), 8u);
    }
    for (int empty : {8, 20, 21}) EXPECT_EQ(lines[static_cast<size_t>(empty - 1)], "") << "line " << empty;
}

TEST(ProtocolText, DateStandsAloneAndMayBeEmpty) {
    const auto lines = Lines(ProtocolText(ExampleRecord(), ""));
    ASSERT_EQ(lines.size(), 32u);
    EXPECT_EQ(lines[1], "Сегодня - ");
}

TEST(ProtocolText, BeforeTheRangeTestTheLimitsPrintAsZero) {
    StudyRecord record;
    ScriptedRandom random({0});
    // The record stays as the reset leaves it. No column is excluded yet, so the 16000 Hz cells
    // read 0.00 and "отказ" like the others.
    ResetStudyRecord(record, random, 0);
    const auto lines = Lines(ProtocolText(record, "2011.05.17"));
    ASSERT_EQ(lines.size(), 32u);
    EXPECT_EQ(lines[2], "Диапазон исследованных частот гармоник: от 0.00 - до 0 Hz");
    // Nothing answered: 0.00 and "отказ" everywhere.
    for (int d = 0; d < kGridSize; ++d) {
        for (const auto& cell : Cells(lines[11 + static_cast<size_t>(d)])) EXPECT_EQ(cell, "0.00");
        for (const auto& cell : Cells(lines[24 + static_cast<size_t>(d)])) EXPECT_EQ(cell, "отказ");
    }
}

TEST(ProtocolText, CellValuesInHertzAndSemitones) {
    struct Case {
        int freq;
        double value;
        const char* hertz;
        const char* semitones;
    };
    // Carriers: 125, 250, 500, 1000, 2000, 4000, 8000, 16000 Hz.
    const Case cases[] = {
        {3, 1000.0, "1000.00", "0.00"},    // the carrier itself
        {1, 500.0, "500.00", "12.00"},     // an octave above
        {4, 1000.0, "1000.00", "-12.00"},  // an octave below
        {2, 440.0, "440.00", "-2.21"},     // 440 against 500
        {5, 0.0, "0.00", "отказ"},         // refused or not yet answered
        {6, kExcludedValue, "-100000.00", "не тестировалась"},
        {0, 125.004999, "125.00", "0.00"},
        {7, 16000.0 * 1.5, "24000.00", "7.02"},
    };
    StudyRecord record = ExampleRecord();
    for (const Case& c : cases) record.m_Cells[CellIndex(c.freq, 5)] = {c.value, CELL_MATCHED};
    const auto lines = Lines(ProtocolText(record, "2011.05.17"));
    ASSERT_EQ(lines.size(), 32u);
    const auto hertz = Cells(lines[16]), semitones = Cells(lines[29]);
    ASSERT_EQ(hertz.size(), 8u);
    ASSERT_EQ(semitones.size(), 8u);
    for (const Case& c : cases) {
        EXPECT_EQ(hertz[static_cast<size_t>(c.freq)], c.hertz) << "column " << c.freq;
        EXPECT_EQ(semitones[static_cast<size_t>(c.freq)], c.semitones) << "column " << c.freq;
    }
}

// A comma-decimal locale for this process: the installed one, or one built with localedef
// into a folder of this test's own.
bool SwitchToCommaDecimalLocale(std::string* folder) {
    if (std::setlocale(LC_ALL, "ru_RU.UTF-8")) return true;
    char pattern[] = "/tmp/sonivex-locale-XXXXXX";
    // mkdtemp writes the final name over the X's, so the pattern must be a writable array. The
    // folder is reported before localedef runs, which lets the caller remove it even when the
    // build fails.
    if (!mkdtemp(pattern)) return false;
    *folder = pattern;
    const std::string command = "localedef -i ru_RU -f UTF-8 " + *folder + "/ru_RU.UTF-8 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    // glibc looks for locales in LOCPATH, so the second setlocale can find the one just built.
    setenv("LOCPATH", folder->c_str(), 1);
    return std::setlocale(LC_ALL, "ru_RU.UTF-8") != nullptr;
}

TEST(ProtocolText, FullStopsUnderACommaDecimalLocale) {
    std::string folder;
    const bool switched = SwitchToCommaDecimalLocale(&folder);
    char probe[16];
    // Taken while the locale is active. It proves that printf really writes commas; otherwise the
    // comparison below could pass without testing anything.
    std::snprintf(probe, sizeof probe, "%.2f", 3.5);
    const std::string shown = probe;
    const std::string text = switched ? ProtocolText(ExampleRecord(), "2011.05.17") : std::string();
    // The locale and LOCPATH belong to the whole process. They are put back before the first
    // check, because a failed ASSERT, FAIL or GTEST_SKIP leaves the function at once and later
    // tests would run with commas.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    if (!folder.empty()) std::filesystem::remove_all(folder);
    if (!switched) {
        // Under CI a missing locale is a failure, so the test cannot drop out there unnoticed;
        // elsewhere it is skipped.
        if (std::getenv("CI")) FAIL() << "no ru_RU.UTF-8 locale and localedef could not build one";
        GTEST_SKIP() << "no ru_RU.UTF-8 locale and localedef could not build one";
    }
    ASSERT_EQ(shown, "3,50") << "the locale did not switch printf to a decimal comma";
    EXPECT_EQ(text, ExampleText());
}

TEST(ProtocolText, WholeTextInWindows1251) {
    const std::string utf8 = ProtocolText(ExampleRecord(), "2011.05.17");
    // Starts as true so that the check below passes only if the conversion itself clears it.
    bool lossy = true;
    const std::string bytes = ToWindows1251(utf8, &lossy);
    EXPECT_FALSE(lossy);
    // One byte per character.
    const auto characters = std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; });
    EXPECT_EQ(static_cast<long>(bytes.size()), static_cast<long>(characters));
    EXPECT_EQ(bytes.compare(0, 8, "\xCF\xF0\xEE\xF2\xEE\xEA\xEE\xEB"), 0);          // "Протокол"
    // The pattern "\t0.84\t" is six bytes long, so + 5 lands on its closing tab, which also opens
    // the next cell. The first "отказ" must start there.
    EXPECT_EQ(bytes.find("\t\xEE\xF2\xEA\xE0\xE7\t"), bytes.find("\t0.84\t") + 5);  // "отказ" after 0.84
    EXPECT_EQ(bytes.compare(bytes.size() - 2, 2, "\t\n"), 0);
}

// YYYY.MM.DD (checked by hand: GCC 12 warns falsely inside <regex> when built with sanitizers).
TEST(ProtocolDate, TodayAsYearMonthDay) {
    const std::string date = ProtocolDate();
    // The positions read below, up to index 9, exist only if the length is exactly 10.
    ASSERT_EQ(date.size(), 10u) << date;
    for (size_t i = 0; i < date.size(); ++i) {
        const bool dot = i == 4 || i == 7;
        // The cast matters: isdigit is undefined for a negative char, which a stray non-ASCII byte
        // would give.
        EXPECT_TRUE(dot ? date[i] == '.' : std::isdigit(static_cast<unsigned char>(date[i])) != 0) << date;
    }
    const int month = std::atoi(date.substr(5, 2).c_str());
    const int day = std::atoi(date.substr(8, 2).c_str());
    EXPECT_TRUE(month >= 1 && month <= 12) << date;
    EXPECT_TRUE(day >= 1 && day <= 31) << date;
}

}  // namespace
