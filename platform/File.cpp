#include "File.h"

#include <QString>
#include <QStringEncoder>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

bool Fail(int code, std::string* error) {
    if (error) *error = std::system_category().message(code);
    return false;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// An existing target must be writable by its own permissions, even for root, who passes
// access(): a file marked read-only is the user's wish not to have it replaced. Its
// permissions carry over to the replacement, as rewriting it in place would have kept them.
int CheckExistingTarget(const std::string& path, bool* exists, mode_t* mode) {
    struct stat info {};
    *exists = false;
    if (stat(path.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
    if (access(path.c_str(), W_OK) != 0) return errno;
    if (!S_ISREG(info.st_mode)) return 0;  // rename() gives the reason a folder cannot be replaced
    if ((info.st_mode & 0222) == 0) return EACCES;
    *exists = true;
    *mode = info.st_mode & 0777;
    return 0;
}

// Creates a file of a fresh name beside the target; O_EXCL never reuses anyone's file.
int CreateTemporary(const std::string& path, std::string* tempPath) {
    const auto clock = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::string base = FolderOf(path) + "/." + path.substr(path.rfind('/') + 1) + "." +
                             std::to_string(getpid()) + "-" + std::to_string(clock % 1000000000ull) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        *tempPath = base + std::to_string(attempt) + ".tmp";
        const int fd = open(tempPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

int WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        done += static_cast<size_t>(n);
    }
    return 0;
}

// Write, flush to disk and close; the first failure's reason.
int FillAndClose(int fd, const std::string& bytes, bool keepMode, mode_t mode) {
    int code = WriteAll(fd, bytes);
    if (code == 0 && keepMode && fchmod(fd, mode) != 0) code = errno;
    if (code == 0 && fsync(fd) != 0) code = errno;
    if (close(fd) != 0 && code == 0) code = errno;
    return code;
}

int SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int code = fsync(fd) != 0 ? errno : 0;
    close(fd);
    return code;
}

}  // namespace

bool WriteFileReplacing(const std::string& path, const std::string& bytes, std::string* error) {
    bool keepMode = false;
    mode_t mode = 0;
    if (int code = CheckExistingTarget(path, &keepMode, &mode)) return Fail(code, error);

    std::string tempPath;
    const int fd = CreateTemporary(path, &tempPath);
    if (fd < 0) return Fail(errno, error);

    int code = FillAndClose(fd, bytes, keepMode, mode);
    if (code == 0 && rename(tempPath.c_str(), path.c_str()) != 0) code = errno;
    if (code != 0) {
        unlink(tempPath.c_str());
        return Fail(code, error);
    }
    // The new name must survive a crash as well as the content.
    if (int syncCode = SyncFolder(FolderOf(path))) return Fail(syncCode, error);
    return true;
}

std::string ToWindows1251(const std::string& utf8, bool* lossy) {
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    QStringEncoder encoder("windows-1251");
    const QByteArray bytes = encoder.encode(text);
    if (lossy) *lossy = !encoder.isValid() || encoder.hasError();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}
