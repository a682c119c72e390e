#pragma once
// printf-style formatting with the C conventions (a full stop as the decimal separator)
// whatever locale the process runs under.

#include <string>

std::string CFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
