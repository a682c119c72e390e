#pragma once
// Numbers for files that other programs read: the shortest text that reads back as the same
// double, with a full stop whatever the locale.

#include <string>

std::string ShortestNumber(double value);
