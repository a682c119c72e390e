#pragma once
// What the command line asks sonivex-render to do, checked before anything is written.

#include "record/RangeSweep.h"

#include <QString>
#include <QStringList>

enum class RenderKind { Pip, Sweep, Tone, Grid };

// The longest matching tone the renderer writes.
constexpr double kMaxToneSeconds = 600.0;

struct RenderRequest {
    RenderKind kind = RenderKind::Grid;
    int freqIndex = 0;     // pip
    int durIndex = 0;      // pip
    SweepSetting sweep{};  // sweep
    int note = 0;          // tone
    int cent = 0;          // tone
    int samples = 0;       // sweep, tone
    QString outPath;       // every kind but the grid
};

// Fills `request` from the positional arguments (kind first). Returns an empty text when
// they are valid, otherwise the one-line reason.
QString ParseRenderRequest(const QStringList& arguments, RenderRequest& request);
