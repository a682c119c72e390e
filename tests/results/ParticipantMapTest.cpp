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

TEST(ParticipantMap, ColumnsAreCarriersRowsAreWidths) {
    ParticipantResults r;
    ProtocolFault fault;
    ASSERT_TRUE(ReadProtocolFile(std::string(RESULTS_TEST_DATA) + "/worked_example.xls", &r, &fault));
    r.cells[CellIndex(3, 1)] = {};  // one cell untested
    const QImage map = DecodeDataUri(PngDataUri(ParticipantMapImage(r)));
    ASSERT_EQ(map.size(), QSize(kGridSize, kGridSize));
    const auto at = [&](int f, int d) { return QColor(map.pixel(f, d)); };
    EXPECT_EQ(at(0, 0), ShiftColour(0.84));  // 125 Hz under the widest envelope: matched at +0.84
    EXPECT_EQ(at(2, 0), ShiftColour(-0.09));
    EXPECT_EQ(at(0, 2), AnswerColour(CellAnswer::Refused));
    EXPECT_EQ(at(1, 0), AnswerColour(CellAnswer::Refused));
    EXPECT_EQ(at(3, 1), AnswerColour(CellAnswer::Untested));
    for (int d = 0; d < kGridSize; ++d) EXPECT_EQ(at(7, d), AnswerColour(CellAnswer::Excluded)) << d;
}

TEST(ParticipantMap, ColoursTellEveryAnswerApart) {
    const QColor colours[] = {ShiftColour(-6.0), ShiftColour(0.0), ShiftColour(6.0), AnswerColour(CellAnswer::Refused),
                              AnswerColour(CellAnswer::Excluded), AnswerColour(CellAnswer::Untested)};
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
