#include "platform/files/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

std::optional<std::string> ReadRegularFile(const std::string& path, size_t limit, std::string* error, bool* tooLarge) {
    if (tooLarge) *tooLarge = false;
    // Not blocking, so that opening a FIFO with no writer returns at once; no terminal becomes
    // ours. The type is then read from what was opened, not from the name.
    Descriptor file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) {
        *error = std::strerror(errno);
        return std::nullopt;
    }
    struct stat info {};
    if (fstat(file.fd, &info) != 0) {
        *error = std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = std::string("not a regular file but ") + KindOf(info.st_mode);
        return std::nullopt;
    }
    const int flags = fcntl(file.fd, F_GETFL);
    if (flags < 0 || fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        *error = std::strerror(errno);
        return std::nullopt;
    }
    const auto tooLong = [&](off_t size) {
        if (tooLarge) *tooLarge = true;
        *error = "is " +
                 (size > static_cast<off_t>(limit) ? std::to_string(size) : "more than " + std::to_string(limit)) +
                 " bytes long";
        return std::nullopt;
    };
    if (info.st_size > static_cast<off_t>(limit)) return tooLong(info.st_size);
    // One byte more than the limit tells a file that grew since fstat.
    std::string bytes(limit + 1, '\0');
    size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t n = read(file.fd, bytes.data() + have, bytes.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    if (have > limit) return tooLong(0);
    bytes.resize(have);
    return bytes;
}
