#pragma once
// A participant's code as a session records it: 1 to 64 characters (code points, whatever their
// size in bytes or UTF-16), none of them a control character (record/TerminalText.h).

#include <string>

inline constexpr int kParticipantCodeMaxLength = 64;

// Empty when UTF-8 `code` will do, else what is wrong with it ("is longer than 64 characters").
std::string ParticipantCodeProblem(const std::string& code);
