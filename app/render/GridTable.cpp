/*
 * Formats the grid of a StudyGrid() record as text, one row per index, for the renderer's grid
 * command.
 */
#include "app/render/GridTable.h"

#include "record/CFormat.h"
#include "record/StudyRecord.h"

std::string GridTable() {
    const StudyRecord record = StudyGrid();
    std::string text = "index\tfrequency (Hz)\twidth (ms)\tpip (samples)\tpip (ms)\n";
    for (int i = 0; i < kGridSize; ++i) {
        const int n = record.m_nPipSamples[i];
        // Widths are held in seconds, hence the factor 1000; a pip of 960 samples would show as
        // 10.000 ms.
        text += CFormat("%d\t%g\t%.6f\t%d\t%.3f\n", i, record.m_dPipHz[i], record.m_dPipSigma[i] * 1000.0, n,
                        n * 1000.0 / kSampleRate);
    }
    return text;
}
