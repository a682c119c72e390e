#pragma once
// What the wave device played, as the recorder wrote it: 16-bit mono 96 kHz samples.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Recording {
    std::vector<int16_t> samples;
    std::string problem;  // empty when the file loaded and is in the program's format
};

// A WAV file, or raw little-endian 16-bit samples when the name ends in ".raw" (a sink's monitor).
// A WAV whose header covers noticeably less than the file holds is a problem: the recorder keeps
// its header current, so a killed program still leaves a complete file.
Recording LoadRecording(const std::string& path);

// Index of the first non-zero sample at or after `from`; samples.size() when there is none.
size_t NextNonZero(const std::vector<int16_t>& samples, size_t from);

// Seconds from the start of the recording, for messages.
double SecondsAt(size_t sample);
