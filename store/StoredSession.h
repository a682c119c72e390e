#pragma once
// A session read from a store or a server is outside input: a booth, a copy or a stranger may have
// written it. Every value the program later uses as an index, a count or a file name is checked
// here against what the program itself writes, so that one damaged session is refused by name
// and the rest of the store stays usable.

#include "store/SessionEvents.h"

#include <cstdint>
#include <optional>
#include <string>

// The most random draws a stored session may claim. A study draws at most 66 times a trial
// (64 attempts at a cell, a fallback and the detune) over 64 trials: under 4,300 in all. A
// million is far above that and still replays in milliseconds.
constexpr uint64_t kMostStoredDraws = 1000000;

// An id this program writes (a UUID, "protocol-" and hex): 1 to 64 letters, digits, '-', '_' or
// '.', starting with a letter or a digit. Such an id is safe in a file name: no '/', no "..",
// no control character.
bool IsStoredSessionId(const std::string& id);

// Why the session cannot be used as it is stored; nullopt when every value is in its domain.
std::optional<std::string> StoredSessionFault(const SessionLog& log);
