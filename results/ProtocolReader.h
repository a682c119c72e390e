#pragma once
// Reads a results protocol back: the fixed 32-line text (Windows-1251, a tab after every value,
// line feeds only) that this program and the older Windows program write. The reading is strict:
// a file that differs from that text anywhere is refused, with the line and what was expected.

#include "results/ParticipantResults.h"

#include <string>

struct ProtocolFault {
    int line = 0;  // 1-based; 0 when the file could not be read at all
    std::string what;
};

// The results a protocol's bytes hold. On a fault *results is left as it was; on success its
// participant, session id and origin keep the values they had.
bool ParseProtocol(const std::string& bytes, ParticipantResults* results, ProtocolFault* fault);

// Reads and parses the file at `path`. The participant code is the file's name without its
// .xls extension, the session id is ProtocolSessionId of its bytes, the origin its path; *sha256,
// when given, gets ProtocolSha256 of its bytes.
bool ReadProtocolFile(const std::string& path, ParticipantResults* results, ProtocolFault* fault,
                      std::string* sha256 = nullptr);

// The SHA-256 of the bytes, 64 hex digits.
std::string ProtocolSha256(const std::string& bytes);

// "protocol-" and the first 16 hex digits of the bytes' SHA-256: equal files, equal ids.
std::string ProtocolSessionId(const std::string& bytes);

// "PATH: line N: WHAT", or "PATH: WHAT" for a fault of the whole file.
std::string ProtocolFaultText(const std::string& path, const ProtocolFault& fault);
