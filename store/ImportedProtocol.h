#pragma once
// A protocol file taken into the store: what the file holds, and which file it was. The store
// keeps it as a session of its own (state imported) with no events.

#include "record/StudyRecord.h"

#include <array>
#include <cstdint>
#include <string>

struct ImportedCell {
    int status = CELL_UNTESTED;  // CELL_MATCHED, CELL_REFUSED, CELL_EXCLUDED or CELL_UNTESTED
    double matchedHz = 0.0;      // matched cells only
    double semitones = 0.0;      // as the protocol prints them; matched cells only
    friend bool operator==(const ImportedCell&, const ImportedCell&) = default;
};

struct ImportedProtocol {
    std::string sessionId;    // derived from the file's bytes: equal files, equal ids
    std::string sha256;       // of the file's bytes, 64 hex digits
    std::string sourcePath;   // the file as it was named when imported
    std::string participant;  // the file's name without .xls
    std::string date;         // the protocol's date line ("2011.05.17"); may be empty
    int64_t startedAtMs = 0;  // that day at 00:00 UTC; 0 without a date
    int64_t importedAtMs = 0;
    double lowLimitHz = 0.0;  // the mean hearing limits as printed; both 0 before the range test
    double highLimitHz = 0.0;
    std::array<double, kGridSize> carrierHz{};     // by frequency index
    std::array<double, kGridSize> widthMs{};       // the envelope's sigma by duration index, in ms
    std::array<ImportedCell, kCellCount> cells{};  // by CellIndex(f, d)
    friend bool operator==(const ImportedProtocol&, const ImportedProtocol&) = default;
};
