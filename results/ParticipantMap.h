#pragma once
// One participant's 8 × 8 cells as an image of 8 × 8 pixels, a column per carrier (lowest on the
// left) and a row per width (widest on top), as the protocol's tables lay them out; and every
// participant's map on one sheet, which the page shows piece by piece, scaled up without
// smoothing. One image for all keeps a page of ten thousand maps quick to open: a browser handles
// ten thousand separate images slowly.

#include "results/ParticipantResults.h"

#include <QColor>
#include <QImage>

#include <string>
#include <vector>

constexpr double kMapShiftLimit = 6.0;  // semitones at which the colour scale saturates

QColor ShiftColour(double semitones);    // blue below the carrier, pale yellow at it, red above
QColor AnswerColour(CellAnswer answer);  // the colour of a cell that holds no match

constexpr int kMapSheetColumns = 100;

// Participant i's map at pixel (8 (i % columns), 8 (i / columns)); columns = min(count, kMapSheetColumns).
QImage MapSheetImage(const std::vector<ParticipantResults>& participants);

// The colour scale from -kMapShiftLimit to +kMapShiftLimit, one pixel per quarter semitone.
QImage ShiftScaleImage();

// "data:image/png;base64,…" of `image`.
std::string PngDataUri(const QImage& image);
