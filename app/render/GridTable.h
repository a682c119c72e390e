#pragma once
// The stimulus grid as tab-separated text.

#include <string>

// A header line, then one line per index: carrier (Hz), Gaussian width (ms), pip length in
// samples and in ms. Numbers use a full stop whatever the locale.
std::string GridTable();
