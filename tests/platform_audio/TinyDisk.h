#pragma once
// A tmpfs of a few kilobytes over a folder of its own, for writes that must find the disk full.
// Mounting needs root, which the tests have; a failed mount is the test's failure, never a skip.

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

class TinyDisk {
public:
    explicit TinyDisk(const char* size = "size=64k") {
        char pattern[] = "/tmp/sonivex-tiny-XXXXXX";
        if (!mkdtemp(pattern)) {
            error = std::strerror(errno);
            return;
        }
        m_folder = pattern;
        if (mount("tmpfs", m_folder.c_str(), "tmpfs", 0, size) == 0) {
            m_mounted = true;
        } else {
            error = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        }
    }
    ~TinyDisk() {
        if (m_mounted) umount2(m_folder.c_str(), MNT_DETACH);
        if (!m_folder.empty()) rmdir(m_folder.c_str());
    }
    TinyDisk(const TinyDisk&) = delete;
    TinyDisk& operator=(const TinyDisk&) = delete;

    bool Mounted() const { return m_mounted; }
    std::string Path(const std::string& name) const { return m_folder + "/" + name; }

    std::string error;

private:
    std::string m_folder;
    bool m_mounted = false;
};
