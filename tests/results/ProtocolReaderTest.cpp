/*
 * Tests the protocol reader from three sides. The worked example must give known values, protocols
 * written by this program's own ProtocolText must read back as the printed decimals, and damaged
 * copies of the example must be refused with the right line and reason. The damaged copies are
 * made in memory by splitting the example into lines, changing some and joining them again. A last
 * test covers what comes from outside the text: the participant from the file name, the session id
 * from the bytes, and files that cannot be read.
 */
#include "platform/files/File.h"
#include "protocol/ProtocolText.h"
#include "results/ProtocolReader.h"
#include "record/CFormat.h"
#include "record/RandomSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The tests only read this file; every damage works on a copy of its bytes.
const std::string kExample = std::string(RESULTS_TEST_DATA) + "/worked_example.xls";

std::string FileBytes(const std::string& path) {
    // Binary mode keeps line ends and Windows-1251 bytes as they are on disk, which the session id
    // and the carriage return check depend on.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The value a "%.2f" or "%f" conversion prints, read back.
double Printed(const char* format, double value) { return std::strtod(CFormat(format, value).c_str(), nullptr); }

TEST(ProtocolReader, WorkedExampleFileReadsAsPrinted) {
    ParticipantResults r;
    ProtocolFault fault;
    ASSERT_TRUE(ReadProtocolFile(kExample, &r, &fault)) << ProtocolFaultText(kExample, fault);
    EXPECT_EQ(r.participant, "worked_example");
    EXPECT_EQ(r.origin, kExample);
    // The id follows from the bytes alone, so it can be computed here without the reader.
    EXPECT_EQ(r.sessionId, ProtocolSessionId(FileBytes(kExample)));
    EXPECT_EQ(r.source, ResultsSource::ProtocolFile);
    EXPECT_EQ(r.date, "2011.05.17");
    EXPECT_EQ(r.lowLimitHz, 31.25);
    EXPECT_EQ(r.highLimitHz, 15032.0);
    const double carriers[kGridSize] = {125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    // The six decimals the file prints, not pi / (2 carrier) in full, so the comparison can be
    // exact.
    const double widths[kGridSize] = {12.566371, 6.283185, 3.141593, 1.570796, 0.785398, 0.392699, 0.196350, 0.098175};
    for (int i = 0; i < kGridSize; ++i) {
        EXPECT_EQ(r.carrierHz[i], carriers[i]);
        EXPECT_EQ(r.widthMs[i], widths[i]);
    }
    struct Expected {
        CellAnswer answer;
        double hz, semitones;
    };
    // The widest envelope's row, the only one with matches. The semitones are the protocol's
    // printed two decimals.
    const Expected row0[kGridSize] = {{CellAnswer::Matched, 131.2, 0.84},   {CellAnswer::Refused, 0, 0},
                                      {CellAnswer::Matched, 497.31, -0.09}, {CellAnswer::Refused, 0, 0},
                                      {CellAnswer::Matched, 2011.6, 0.10},  {CellAnswer::Matched, 3890.25, -0.48},
                                      {CellAnswer::Matched, 8120.0, 0.26},  {CellAnswer::Excluded, 0, 0}};
    for (int d = 0; d < kGridSize; ++d) {
        for (int f = 0; f < kGridSize; ++f) {
            const ResultsCell& cell = r.cells[CellIndex(f, d)];
            // Every other row is refused throughout, except the 16000 Hz column, which is excluded
            // at each width.
            const Expected want =
                d == 0 ? row0[f] : Expected{f == 7 ? CellAnswer::Excluded : CellAnswer::Refused, 0, 0};
            EXPECT_EQ(cell.answer, want.answer) << "f " << f << " d " << d;
            EXPECT_EQ(cell.matchedHz, want.hz) << "f " << f << " d " << d;
            // The shift is computed from the matched hertz as the pooled table defines it; it agrees
            // with the two decimals the protocol printed.
            const double shift = want.hz > 0.0 ? 12.0 * std::log2(want.hz / carriers[f]) : 0.0;
            EXPECT_DOUBLE_EQ(cell.semitones, shift) << "f " << f << " d " << d;
            // Half of the last printed digit: 131.2 Hz against 125 Hz is about 0.838, printed as
            // 0.84.
            EXPECT_NEAR(cell.semitones, want.semitones, 0.005) << "f " << f << " d " << d;
            // A protocol holds no response times, so the field must stay empty rather than become
            // 0.
            EXPECT_FALSE(cell.responseMs);
        }
    }
}

// A record with every cell filled from `random`: matches anywhere on the sliders' range and on
// the rounding edges of the printed decimals, refusals, and excluded columns.
StudyRecord RandomRecord(LcgRandom& random) {
    StudyRecord record;
    // The reset comes before the rest because the cells below read m_dPipHz, which nothing else
    // here fills.
    ResetStudyRecord(record, random, random.Draw());
    // With draws of 0 to 32767 the lower limit stays under 501 Hz and the upper above 2000 Hz, so
    // the pair never meets the reader's refusal of a lower limit above the upper.
    record.m_dMeanLowHz = 1.0 + random.Draw() % 500 + random.Draw() / 32768.0;
    // The half is exact in binary and so a true tie for "%.0f".
    record.m_dMeanHighHz = 2000.0 + random.Draw() % 22000 + 0.5;
    for (int f = 0; f < kGridSize; ++f) {
        // Drawn once per carrier, outside the loop over widths, so that a whole column is
        // excluded, about one in five.
        const bool excluded = random.Draw() % 5 == 0;
        for (int d = 0; d < kGridSize; ++d) {
            double value = 0.0;
            switch (random.Draw() % 4) {
                case 0: break;  // refused
                // Eleven octaves up from 10.30 Hz, spread evenly in pitch: the top is 10.30 *
                // 2048, about 21094 Hz.
                case 1: value = 10.30 * std::pow(2.0, random.Draw() / 32767.0 * 11.0); break;
                case 2: value = 10 + random.Draw() % 20000 + 0.005; break;  // a tie for "%.2f"
                // Whole cents from -2400 to 2400, so a match lies within two octaves of its
                // carrier: 250 to 4000 Hz around 1000 Hz.
                default: value = record.m_dPipHz[f] * std::pow(2.0, (random.Draw() % 4801 - 2400) / 1200.0);
            }
            // The value and the state are set together: the excluded value is negative, a match is
            // above 0 and a refusal is 0. The check of the read-back goes by the value's sign
            // alone.
            record.m_Cells[CellIndex(f, d)] = {excluded ? kExcludedValue : value, excluded    ? CELL_EXCLUDED
                                                                                  : value > 0 ? CELL_MATCHED
                                                                                              : CELL_REFUSED};
        }
    }
    return record;
}

// Writes the record as a protocol, parses the bytes and compares each number with what its format
// prints, since the digits beyond that are lost in the file. An ASSERT that fails leaves only this
// function, so the caller goes on to its next record.
void ExpectReadBackAsPrinted(const StudyRecord& record, const std::string& date) {
    bool lossy = false;
    const std::string bytes = ToWindows1251(ProtocolText(record, date), &lossy);
    // A lossy conversion would have replaced characters, and the parser would then be tested on a
    // text the program did not mean.
    ASSERT_FALSE(lossy);
    ParticipantResults r;
    ProtocolFault fault;
    ASSERT_TRUE(ParseProtocol(bytes, &r, &fault)) << "line " << fault.line << ": " << fault.what;
    EXPECT_EQ(r.date, date);
    EXPECT_EQ(r.lowLimitHz, Printed("%.2f", record.m_dMeanLowHz));
    EXPECT_EQ(r.highLimitHz, Printed("%.0f", record.m_dMeanHighHz));
    // Both limits at 0 mark a record whose range was never tested. A cell of 0 prints the same in
    // either case, so the limits alone decide whether it reads as refused or untested.
    const bool rangeTested = record.m_dMeanLowHz != 0.0 || record.m_dMeanHighHz != 0.0;
    for (int f = 0; f < kGridSize; ++f) {
        EXPECT_EQ(r.carrierHz[f], Printed("%f", record.m_dPipHz[f]));
        EXPECT_EQ(r.widthMs[f], Printed("%f", record.m_dPipSigma[f] * 1000.0));
        for (int d = 0; d < kGridSize; ++d) {
            const double v = record.m_Cells[CellIndex(f, d)].dValue;
            const ResultsCell& cell = r.cells[CellIndex(f, d)];
            if (v > 0) {
                ASSERT_EQ(cell.answer, CellAnswer::Matched) << v;
                EXPECT_EQ(cell.matchedHz, Printed("%.2f", v));
                // From the printed hertz, as the pooled table defines the shift.
                EXPECT_DOUBLE_EQ(cell.semitones, 12.0 * std::log2(cell.matchedHz / r.carrierHz[f]));
            } else {
                EXPECT_EQ(cell.answer, v < 0         ? CellAnswer::Excluded
                                       : rangeTested ? CellAnswer::Refused
                                                     : CellAnswer::Untested);
            }
        }
    }
}

TEST(ProtocolReader, ProtocolsOfThisProgramReadBackAsPrinted) {
    LcgRandom random;
    // A fixed seed gives the same records in every run, so a failure can be repeated.
    random.Seed(2011);
    // The date is a leap day, which the reader has to accept as written.
    for (int i = 0; i < 500; ++i) ExpectReadBackAsPrinted(RandomRecord(random), "2024.02.29");

    StudyRecord fresh;  // saved before the range test: every cell untested, no date
    ResetStudyRecord(fresh, random, 0);
    ExpectReadBackAsPrinted(fresh, "");

    StudyRecord extremes = fresh;  // the sliders' ends against the farthest carriers
    // Limits other than 0 also turn the cells left at 0 from untested into refused.
    extremes.m_dMeanLowHz = 1.0;
    extremes.m_dMeanHighHz = 24000.0;
    // 10.30 Hz against 16000 Hz is about -127.21 semitones, a longer number than ordinary matches
    // print.
    extremes.m_Cells[CellIndex(7, 7)] = {10.30, CELL_MATCHED};
    // The other end: 23679.64 Hz against 125 Hz is about +90.79 semitones.
    extremes.m_Cells[CellIndex(0, 0)] = {23679.64, CELL_MATCHED};
    extremes.m_Cells[CellIndex(3, 1)] = {999.99, CELL_MATCHED};  // prints -0.00 semitones
    ExpectReadBackAsPrinted(extremes, "2011.05.17");
}

// The worked example's lines without their line feeds, changed by a damage and joined again.
std::string Damaged(const std::function<void(std::vector<std::string>&)>& damage) {
    const std::string bytes = FileBytes(kExample);
    std::vector<std::string> lines;
    // Only text closed by a line feed becomes a line. The joining below puts one after every line,
    // so a damage that does nothing gives back the same bytes.
    for (size_t start = 0, end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(bytes.substr(start, end - start));
    damage(lines);
    std::string joined;
    for (const std::string& line : lines) joined += line + "\n";
    return joined;
}

// The literals here are UTF-8 and the example is Windows-1251, so Cyrillic text has to be
// converted before it can be found in a line or put into one.
std::string Windows1251(const char* utf8) { return ToWindows1251(utf8, nullptr); }

// Changes the first occurrence only. Text that is not found fails the test, since a damage that
// changed nothing would say nothing about the reader.
void Replace(std::string& line, const std::string& from, const std::string& to) {
    const size_t at = line.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    line.replace(at, from.size(), to);
}

TEST(ProtocolReader, DamagedFilesAreRefusedWithTheirLine) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* damage;
        // A function rather than a string, so the damaged bytes are made when the loop reaches the
        // case.
        std::function<std::string()> bytes;
        int line;
        // Searched for within the message, so the wording around it may change without breaking
        // the case.
        const char* what;  // a part of the fault's text
    };
    // Turns a change of lines into a maker of bytes. The change is captured by copy because the
    // parameter is gone by the time the maker runs.
    const auto edit = [](std::function<void(Lines&)> damage) { return [damage] { return Damaged(damage); }; };
    const Case cases[] = {
        {"empty file", [] { return std::string(); }, 1, "the file is empty"},
        {"last line missing", edit([](Lines& l) { l.pop_back(); }), 32, "ends after line 31"},
        {"a line dropped inside", edit([](Lines& l) { l.erase(l.begin() + 19); }), 21, "expected \"\""},
        {"a line too many", edit([](Lines& l) { l.push_back(""); }), 33, "a protocol has 32 lines"},
        {"no line feed at the end",
         [] {
             // An empty damage gives the example itself, from which only the final line feed is
             // then taken.
             std::string b = Damaged([](Lines&) {});
             b.pop_back();
             return b;
         },
         32, "a line feed at the end"},
        {"CR LF line ends", edit([](Lines& l) {
             // Every line gets the carriage return, and the fault names the first.
             for (auto& s : l) s += '\r';
         }),
         1, "carriage return"},
        {"title in UTF-8", edit([](Lines& l) { l[0] = "Протокол исследования"; }), 1,
         "expected \"Протокол исследования\""},
        {"a zero byte", edit([](Lines& l) { l[3] += '\0'; }), 4, "zero byte"},
        {"date in another order", edit([](Lines& l) { Replace(l[1], "2011.05.17", "17.05.2011"); }), 2, "2011.05.17"},
        {"letter in the lower limit", edit([](Lines& l) { Replace(l[2], "31.25", "31.2x"); }), 3, "lower limit"},
        {"decimals on the upper limit", edit([](Lines& l) { Replace(l[2], "15032", "15031.70"); }), 3,
         "upper limit: expected a whole number"},
        {"five decimals in the frequency list", edit([](Lines& l) { Replace(l[4], "125.000000", "125.00000"); }), 5,
         "value 1: expected a number with six decimals"},
        {"column header unlike line 5", edit([](Lines& l) { Replace(l[10], "\t250.000000", "\t250.500000"); }), 11,
         "the frequencies of line 5"},
        {"decimal comma in a match", edit([](Lines& l) { Replace(l[11], "131.20", "131,20"); }), 12,
         "value 1 (125 Hz)"},
        {"negative frequency not the exclusion", edit([](Lines& l) { Replace(l[12], "\t0.00", "\t-5.00"); }), 13,
         "value 1 (125 Hz)"},
        {"a value dropped from a row", edit([](Lines& l) { Replace(l[13], "0.00\t", ""); }), 14, "expected 9 values"},
        {"no tab after the last value", edit([](Lines& l) { l[14].pop_back(); }), 15, "a tab after the last value"},
        {"rows swapped", edit([](Lines& l) { std::swap(l[11], l[12]); }), 12, "row label: expected 12.566"},
        {"width list unlike its carriers", edit([](Lines& l) { Replace(l[6], "6.283185", "6.300000"); }), 7,
         "value 2: expected 6.283185, the width of carrier 2 of line 5 (250 Hz), found \"6.300000\""},
        {"a width off by 3e-5 ms, within its row label", edit([](Lines& l) { Replace(l[6], "6.283185", "6.283215"); }),
         7, "value 2: expected 6.283185"},
        {"limits with leading zeros and a negative zero", edit([](Lines& l) {
             // As numbers both limits would be 0, the mark of a range not yet tested, so only
             // their spelling gives them away. The lower limit is checked first and is the one
             // named.
             Replace(l[2], "31.25", "000.00");
             Replace(l[2], "15032", "-000");
         }),
         3, "the lower limit: expected a number with two decimals such as 131.20, not below 0, found \"000.00\""},
        {"upper limit a negative zero", edit([](Lines& l) {
             // Here the lower limit is a proper zero, so the check gets as far as the upper one.
             Replace(l[2], "31.25", "0.00");
             Replace(l[2], "15032", "-0");
         }),
         3, "the upper limit: expected a whole number such as 15032, not below 0, found \"-0\""},
        {"lower limit above the upper", edit([](Lines& l) { Replace(l[2], "31.25", "15033.00"); }), 3,
         "the lower limit 15033.00 Hz lies above the upper limit 15032 Hz"},
        {"a match with a leading zero", edit([](Lines& l) { Replace(l[11], "131.20", "0131.20"); }), 12,
         "value 1 (125 Hz): expected a matched frequency"},
        {"a refusal as a negative zero", edit([](Lines& l) { Replace(l[12], "\t0.00", "\t-0.00"); }), 13,
         "value 1 (125 Hz): expected a matched frequency with two decimals, 0.00 or -100000.00, found \"-0.00\""},
        {"second table's heading", edit([](Lines& l) { l[22] = l[9]; }), 23, "в полутонах"},
        {"semitones far from the match", edit([](Lines& l) { Replace(l[24], "0.84", "0.90"); }), 25,
         "value 1 (125 Hz): expected 0.84 semitones from 131.20 Hz in line 12"},
        {"semitones off in the last digit", edit([](Lines& l) { Replace(l[24], "0.84", "0.85"); }), 25,
         "expected 0.84 semitones"},
        {"a refusal where the match is", edit([](Lines& l) { Replace(l[24], "0.84", Windows1251("отказ")); }), 25,
         "expected 0.84 semitones"},
        {"a number where the refusal is", edit([](Lines& l) { Replace(l[24], Windows1251("\tотказ\t"), "\t0.00\t"); }),
         25, "value 2 (250 Hz): expected \"отказ\" as for 0.00 Hz"},
        {"excluded where the refusal is",
         edit([](Lines& l) { Replace(l[25], Windows1251("отказ"), Windows1251("не тестировалась")); }), 26,
         "expected \"отказ\""},
    };
    for (const Case& c : cases) {
        ParticipantResults r;
        // Marks that no protocol would leave: after a refusal the caller's results must still hold
        // them, even if the fault came in a late line.
        r.participant = "untouched";
        r.lowLimitHz = -1.0;
        ProtocolFault fault;
        // Expectations rather than assertions, so one failing case does not hide those after it.
        EXPECT_FALSE(ParseProtocol(c.bytes(), &r, &fault)) << c.damage;
        EXPECT_EQ(fault.line, c.line) << c.damage << ": " << fault.what;
        EXPECT_NE(fault.what.find(c.what), std::string::npos) << c.damage << ": " << fault.what;
        EXPECT_EQ(r.participant, "untouched") << c.damage;
        EXPECT_EQ(r.lowLimitHz, -1.0) << c.damage;
    }
}

TEST(ProtocolReader, FilesNameTheParticipantAndTheirBytesTheSession) {
    std::string pattern = (std::filesystem::temp_directory_path() / "sonivex-reader-test-XXXXXX").string();
    // mkdtemp writes the final name over the X's in pattern itself, so the folder path is taken
    // from it only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    // The extension in capitals must be cut off as well: the participant is "P07".
    const std::string copy = (folder / "P07.XLS").string();
    std::filesystem::copy_file(kExample, copy, std::filesystem::copy_options::overwrite_existing);
    ParticipantResults a, b;
    ProtocolFault fault;
    ASSERT_TRUE(ReadProtocolFile(kExample, &a, &fault));
    ASSERT_TRUE(ReadProtocolFile(copy, &b, &fault));
    EXPECT_EQ(b.participant, "P07");
    // Same bytes under another name: the participant differs, the session does not.
    EXPECT_EQ(a.sessionId, b.sessionId);
    EXPECT_EQ(a.sessionId.rfind("protocol-", 0), 0u);
    // "protocol-" is 9 characters, followed by 16 more.
    EXPECT_EQ(a.sessionId.size(), 9u + 16u);
    // Changes the day in the date line from 17 to 18; one digit is enough for another session id.
    const std::string other = Damaged([](std::vector<std::string>& l) { Replace(l[1], "17", "18"); });
    EXPECT_NE(ProtocolSessionId(other), a.sessionId);

    // A path that does not exist and one that is a folder must both fail as a file, not as a
    // faulty protocol.
    for (const std::string& unreadable : {(folder / "missing.xls").string(), folder.string()}) {
        EXPECT_FALSE(ReadProtocolFile(unreadable, &a, &fault)) << unreadable;
        EXPECT_EQ(fault.line, 0);
        EXPECT_EQ(ProtocolFaultText(unreadable, fault).rfind(unreadable + ": ", 0), 0u) << fault.what;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
