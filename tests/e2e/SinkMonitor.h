#pragma once
// What with_pulse_sink.sh gives the command it runs: its variables, and the recording of the
// sink's monitor in raw 16-bit little-endian mono samples.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A variable it sets (SONIVEX_PULSE_SINK, SONIVEX_PULSE_RATE, ...), empty when there is none.
inline std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

inline std::vector<int16_t> ReadSinkMonitor(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        auto lo = static_cast<uint8_t>(bytes[2 * i]);
        auto hi = static_cast<uint8_t>(bytes[2 * i + 1]);
        samples[i] = static_cast<int16_t>(lo | (hi << 8));
    }
    return samples;
}

// Whether the harness's sink runs at another rate than the wave device's 96000 Hz. The server then
// resamples our stream into the sink, and the recorder resamples the monitor back: no sample
// reaches the recording as it was played, so there only the sound's length and continuity hold.
inline bool SinkResamples() { return Environment("SONIVEX_PULSE_RATE") != "96000"; }

// The last stretch of sound in a recording: samples louder than `level`, bounded by at least
// `bound` quiet samples (or the recording's start), and the longest quiet run inside it.
struct SoundStretch {
    size_t start = 0;
    size_t end = 0;  // one past its last loud sample; 0 when nothing is loud
    size_t longestQuiet = 0;
};

inline SoundStretch LastSoundStretch(const std::vector<int16_t>& recorded, int level, size_t bound) {
    auto loud = [&](size_t i) { return recorded[i] > level || recorded[i] < -level; };
    SoundStretch stretch;
    size_t i = recorded.size();
    while (i > 0 && !loud(i - 1)) --i;
    stretch.end = i;
    size_t quiet = 0;
    for (; i > 0; --i) {
        if (loud(i - 1)) {
            stretch.start = i - 1;
            if (quiet > stretch.longestQuiet) stretch.longestQuiet = quiet;
            quiet = 0;
        } else if (++quiet >= bound) {
            break;
        }
    }
    return stretch;
}
