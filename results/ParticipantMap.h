#pragma once
// One participant's 8 × 8 cells as an image of 8 × 8 pixels, a column per carrier (lowest on the
// left) and a row per width (widest on top), as the protocol's tables lay them out. The page
// scales it up without smoothing; a PNG of 8 × 8 pixels keeps ten thousand maps small.

#include "results/ParticipantResults.h"

#include <QColor>
#include <QImage>

#include <string>

constexpr double kMapShiftLimit = 6.0;  // semitones at which the colour scale saturates

QColor ShiftColour(double semitones);   // blue below the carrier, pale yellow at it, red above
QColor AnswerColour(CellAnswer answer);  // the colour of a cell that holds no match

QImage ParticipantMapImage(const ParticipantResults& participant);

// The colour scale from -kMapShiftLimit to +kMapShiftLimit, one pixel per quarter semitone.
QImage ShiftScaleImage();

// "data:image/png;base64,…" of `image`.
std::string PngDataUri(const QImage& image);
