#pragma once
// The one place where files are written safely, and the conversion to the single-byte code
// page the protocol is written in.

#include <string>
#include <sys/types.h>

// A new file that takes the place of `path` only once it is complete: it is made beside the
// file it replaces, flushed to disk and only then renamed over it. A symbolic link is
// followed to the end of its chain, so the file it names is replaced (or created, when the
// link dangles) and the link stays. An existing file with no write permission is refused,
// and the replacement keeps the earlier file's permissions. On failure nothing is left
// behind, an earlier file keeps its content, and *error (when given) gets the system's
// reason. A failure to flush the folder after the rename is reported too: the new content is
// then in place but might not survive a crash.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Removes the new file unless Commit put it in place.
    ~ReplacingFile();

    // Creates the new file, open for writing at Descriptor().
    bool Open(const std::string& path, std::string* error);
    int Descriptor() const { return m_fd; }
    // Flushes and closes the new file and renames it over the target. With syncNow false the
    // flushes to disk are left to a SyncFileSystem afterwards (for a batch of many files).
    bool Commit(std::string* error, bool syncNow = true);

private:
    std::string m_target;  // the file replaced: `path` with its links followed
    std::string m_tempPath;
    int m_fd = -1;
    bool m_keepMode = false;
    mode_t m_mode = 0;
};

// `bytes` in place of the file `path`, through a ReplacingFile.
bool WriteFileReplacing(const std::string& path, const std::string& bytes, std::string* error, bool syncNow = true);

// Everything written to the file system that holds `folder` on its disk: once, after a batch of
// files committed without syncNow (one sync for all of them rather than two for each).
bool SyncFileSystem(const std::string& folder, std::string* error);

// UTF-8 to Windows-1251. Characters the code page lacks become 0x1A and set *lossy.
std::string ToWindows1251(const std::string& utf8, bool* lossy);
