/*
 * Formats through std::to_chars, whose shortest form of a double fits 32 characters.
 */
#include "results/NumberText.h"

#include <charconv>

std::string ShortestNumber(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}
