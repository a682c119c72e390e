#pragma once
// The local time, for the study's seed and the protocol's date.

#include <ctime>
#include <optional>

// Now in the local time zone; nothing when the local time cannot be had.
std::optional<std::tm> LocalTimeNow();

// The moment `when` in the local time zone; nothing when it cannot be had.
std::optional<std::tm> LocalTimeAt(std::time_t when);

// Seconds field (0..59) of the current local time, or -1 when the local time cannot be had.
int LocalTimeSeconds();
