/*
 * Turns results into pixels: a matched cell takes its colour from the shift scale, another cell
 * from its answer, and DrawMap writes them into the participant's block of the sheet.
 * ShiftScaleImage samples the same ShiftColour, so the scale shown cannot drift from the maps.
 * PngDataUri encodes an image in memory, without a file.
 */
#include "results/ParticipantMap.h"

#include <QBuffer>
#include <QByteArray>

#include <algorithm>
#include <cmath>

namespace {

// A diverging scale (after ColorBrewer's RdYlBu) at -6, -3, 0, +3 and +6 semitones.
const QColor kScale[] = {QColor(0x2c, 0x7b, 0xb6), QColor(0xab, 0xd9, 0xe9), QColor(0xff, 0xff, 0xbf),
                         QColor(0xfd, 0xae, 0x61), QColor(0xd7, 0x19, 0x1c)};

int Mix(int a, int b, double t) { return static_cast<int>(std::lround(a + (b - a) * t)); }

}  // namespace

QColor ShiftColour(double semitones) {
    const double position =
        (std::clamp(semitones, -kMapShiftLimit, kMapShiftLimit) + kMapShiftLimit) / (2.0 * kMapShiftLimit) * 4.0;
    // At the upper limit the position is 4; capping the index at 3 makes t 1, which gives the last
    // colour without reading past the array.
    const int below = std::min(static_cast<int>(position), 3);
    const double t = position - below;
    const QColor& a = kScale[below];
    const QColor& b = kScale[below + 1];
    return QColor(Mix(a.red(), b.red(), t), Mix(a.green(), b.green(), t), Mix(a.blue(), b.blue(), t));
}

QColor AnswerColour(CellAnswer answer) {
    switch (answer) {
        case CellAnswer::Refused: return QColor(0, 0, 0);
        case CellAnswer::Excluded: return QColor(0x8c, 0x8c, 0x8c);
        case CellAnswer::Matched:
        case CellAnswer::Untested: break;
    }
    return QColor(0xff, 0xff, 0xff);
}

namespace {

void DrawMap(const ParticipantResults& participant, int left, int top, QImage* image) {
    for (int d = 0; d < kGridSize; ++d) {
        for (int f = 0; f < kGridSize; ++f) {
            const ResultsCell& cell = participant.cells[CellIndex(f, d)];
            const QColor colour =
                cell.answer == CellAnswer::Matched ? ShiftColour(cell.semitones) : AnswerColour(cell.answer);
            image->setPixel(left + f, top + d, colour.rgb());
        }
    }
}

}  // namespace

QImage MapSheetImage(const std::vector<ParticipantResults>& participants) {
    const int count = static_cast<int>(participants.size());
    // At least one column and one row, so no participants still give a blank 8 × 8 sheet. With 250
    // there are 100 columns and 3 rows, and the unused half of the last row keeps the untested
    // colour.
    const int columns = std::clamp(count, 1, kMapSheetColumns);
    const int rows = std::max(1, (count + columns - 1) / columns);
    QImage sheet(columns * kGridSize, rows * kGridSize, QImage::Format_RGB32);
    sheet.fill(AnswerColour(CellAnswer::Untested));
    for (int i = 0; i < count; ++i)
        DrawMap(participants[static_cast<size_t>(i)], i % columns * kGridSize, i / columns * kGridSize, &sheet);
    return sheet;
}

QImage ShiftScaleImage() {
    // Eight quarter steps per semitone of the limit, plus one for the far end: 49 pixels, the last
    // at -6 + 48 * 0.25 = 6.
    constexpr int kSteps = static_cast<int>(kMapShiftLimit * 8) + 1;
    QImage image(kSteps, 1, QImage::Format_RGB32);
    for (int i = 0; i < kSteps; ++i) image.setPixel(i, 0, ShiftColour(-kMapShiftLimit + i * 0.25).rgb());
    return image;
}

std::string PngDataUri(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + png.toBase64().toStdString();
}
