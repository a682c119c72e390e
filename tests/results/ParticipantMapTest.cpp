/*
 * Builds sheets of per-participant maps and reads single pixels back to check place, size and
 * colour. The sheet goes through PNG and a data URI before it is read, so the encoding is checked
 * along with the layout. A second test takes the colour functions alone: distinct answers,
 * saturation at the limit, and the scale image that must agree with them.
 */
#include "results/ParticipantMap.h"
#include "results/ProtocolReader.h"

#include <QByteArray>
#include <QImage>

#include <gtest/gtest.h>

namespace {

QImage DecodeDataUri(const std::string& uri) {
    const std::string prefix = "data:image/png;base64,";
    EXPECT_EQ(uri.rfind(prefix, 0), 0u);
    return QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(uri.substr(prefix.size()))), "PNG");
}

// Participant i's map lies at (8 (i % columns), 8 (i / columns)) of the sheet; within it, columns
// are carriers and rows widths.
TEST(ParticipantMap, EachMapAtItsPlaceColumnsCarriersRowsWidths) {
    ParticipantResults example;
    ProtocolFault fault;
    ASSERT_TRUE(ReadProtocolFile(std::string(RESULTS_TEST_DATA) + "/worked_example.xls", &example, &fault));
    ParticipantResults blank = example;
    blank.cells = {};  // every cell untested
    // Refused in the worked example; emptied here so that one untested cell stands among answered
    // ones.
    example.cells[CellIndex(3, 1)] = {};
    // Three more than a full row, so the sheet needs a second row of maps.
    const int count = kMapSheetColumns + 3;
    std::vector<ParticipantResults> participants(count, blank);
    // For kMapSheetColumns + 1 both left and top come to kGridSize: the second map of the second
    // row.
    const int placed[] = {0, 7, kMapSheetColumns - 1, kMapSheetColumns + 1};
    for (int i : placed) participants[static_cast<size_t>(i)] = example;
    const QImage sheet = DecodeDataUri(PngDataUri(MapSheetImage(participants)));
    ASSERT_EQ(sheet.size(), QSize(kMapSheetColumns * kGridSize, 2 * kGridSize));
    for (int i : placed) {
        const int left = i % kMapSheetColumns * kGridSize, top = i / kMapSheetColumns * kGridSize;
        const auto at = [&](int f, int d) { return QColor(sheet.pixel(left + f, top + d)); };
        // The cell holds 12 log2(131.2 / 125), about 0.838, not 0.84; the two must give the same
        // colour.
        EXPECT_EQ(at(0, 0), ShiftColour(0.84)) << i;  // 125 Hz under the widest envelope: +0.84
        EXPECT_EQ(at(2, 0), ShiftColour(-0.09)) << i;
        EXPECT_EQ(at(0, 2), AnswerColour(CellAnswer::Refused)) << i;
        EXPECT_EQ(at(1, 0), AnswerColour(CellAnswer::Refused)) << i;
        EXPECT_EQ(at(3, 1), AnswerColour(CellAnswer::Untested)) << i;
        for (int d = 0; d < kGridSize; ++d) EXPECT_EQ(at(7, d), AnswerColour(CellAnswer::Excluded)) << i;
    }
    // Column 7 is excluded in the example, so this pixel would show a neighbour's map drawn here.
    EXPECT_EQ(QColor(sheet.pixel(kGridSize + 7, 0)), AnswerColour(CellAnswer::Untested));  // participant 1: blank
    // A lone participant gets a sheet one map wide, not kMapSheetColumns wide.
    EXPECT_EQ(QSize(MapSheetImage({example}).size()), QSize(kGridSize, kGridSize));
}

TEST(ParticipantMap, ColoursTellEveryAnswerApart) {
    const QColor colours[] = {ShiftColour(-6.0),
                              ShiftColour(0.0),
                              ShiftColour(6.0),
                              AnswerColour(CellAnswer::Refused),
                              AnswerColour(CellAnswer::Excluded),
                              AnswerColour(CellAnswer::Untested)};
    for (size_t i = 0; i < std::size(colours); ++i)
        for (size_t j = i + 1; j < std::size(colours); ++j) EXPECT_NE(colours[i], colours[j]) << i << " " << j;
    EXPECT_EQ(ShiftColour(-40.0), ShiftColour(-kMapShiftLimit));  // an octave error saturates
    EXPECT_EQ(ShiftColour(40.0), ShiftColour(kMapShiftLimit));
    EXPECT_NE(ShiftColour(-0.5), ShiftColour(0.5));
    const QImage scale = ShiftScaleImage();
    EXPECT_EQ(QColor(scale.pixel(0, 0)), ShiftColour(-kMapShiftLimit));
    EXPECT_EQ(QColor(scale.pixel(scale.width() / 2, 0)), ShiftColour(0.0));
    EXPECT_EQ(QColor(scale.pixel(scale.width() - 1, 0)), ShiftColour(kMapShiftLimit));
}

}  // namespace
