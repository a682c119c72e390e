#pragma once
// The one place where the protocol's bytes reach the disk, and the conversion to the
// single-byte code page the file is written in.

#include <string>

// Puts `bytes` in place of the file `path` without ever leaving a part-written file there:
// the content goes to a new file in the same folder, is flushed to disk and only then
// renamed over `path`. An existing file with no write permission is refused. On failure
// nothing is left behind, an earlier file keeps its content, and *error (when given) gets
// the system's reason. A failure to flush the folder after the rename is reported too: the
// new content is then in place but might not survive a crash.
bool WriteFileReplacing(const std::string& path, const std::string& bytes, std::string* error);

// UTF-8 to Windows-1251. Characters the code page lacks become 0x1A and set *lossy.
std::string ToWindows1251(const std::string& utf8, bool* lossy);
