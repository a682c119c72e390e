#pragma once
// Reading a file that someone else names: only a regular file is read, and never more than a
// limit. A device, a FIFO or a socket is refused at once, without waiting on it.

#include <cstddef>
#include <optional>
#include <string>

// The bytes of `path` (its links followed), when it is a regular file of at most `limit` bytes.
// Otherwise nullopt and *error says why: the system's reason, "not a regular file but a FIFO"
// (a device, a socket, a folder), or "is N bytes long" for a larger one (*tooLarge is then set).
std::optional<std::string> ReadRegularFile(const std::string& path, size_t limit, std::string* error,
                                           bool* tooLarge = nullptr);
