#include "platform/files/File.h"

#include <QString>
#include <QStringEncoder>

#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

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

// The file a write to `path` must replace: the end of its chain of symbolic links. rename()
// would replace the link itself. A link to nothing gives the name it points at.
int FollowLinks(std::string path, std::string* target) {
    for (int links = 0;; ++links) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT) return errno;
            break;
        }
        if (!S_ISLNK(info.st_mode)) break;
        if (links == kMaxLinks) return ELOOP;
        std::string content(PATH_MAX, '\0');
        const ssize_t length = readlink(path.c_str(), content.data(), content.size());
        if (length < 0) return errno;
        if (static_cast<size_t>(length) == content.size()) return ENAMETOOLONG;
        content.resize(static_cast<size_t>(length));
        if (content.empty() || content.front() != '/') content.insert(0, FolderOf(path) + "/");
        path = std::move(content);
    }
    *target = path;
    return 0;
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

// Creates a file of a fresh name beside the target; O_EXCL never reuses anyone's file. The
// name is short whatever the target's, so it fits wherever the target's name does.
int CreateTemporary(const std::string& target, std::string* tempPath) {
    const auto clock = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::string base =
        FolderOf(target) + "/.sonivex-" + std::to_string(getpid()) + "-" + std::to_string(clock % 1000000ull) + "-";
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

int SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int code = fsync(fd) != 0 ? errno : 0;
    close(fd);
    return code;
}

}  // namespace

ReplacingFile::~ReplacingFile() {
    if (m_fd >= 0) close(m_fd);
    if (!m_tempPath.empty()) unlink(m_tempPath.c_str());
}

bool ReplacingFile::Open(const std::string& path, std::string* error) {
    if (int code = FollowLinks(path, &m_target)) return Fail(code, error);
    if (int code = CheckExistingTarget(m_target, &m_keepMode, &m_mode)) return Fail(code, error);
    std::string tempPath;
    m_fd = CreateTemporary(m_target, &tempPath);
    if (m_fd < 0) return Fail(errno, error);
    m_tempPath = tempPath;
    return true;
}

bool ReplacingFile::Commit(std::string* error, bool syncNow) {
    if (m_fd < 0) return Fail(EBADF, error);
    int code = 0;
    if (m_keepMode && fchmod(m_fd, m_mode) != 0) code = errno;
    if (code == 0 && syncNow && fsync(m_fd) != 0) code = errno;
    if (close(m_fd) != 0 && code == 0) code = errno;
    m_fd = -1;
    if (code == 0 && rename(m_tempPath.c_str(), m_target.c_str()) != 0) code = errno;
    if (code != 0) return Fail(code, error);
    m_tempPath.clear();
    // The new name must survive a crash as well as the content.
    if (!syncNow) return true;
    if (int syncCode = SyncFolder(FolderOf(m_target))) return Fail(syncCode, error);
    return true;
}

bool WriteFileReplacing(const std::string& path, const std::string& bytes, std::string* error, bool syncNow) {
    ReplacingFile file;
    if (!file.Open(path, error)) return false;
    if (int code = WriteAll(file.Descriptor(), bytes)) return Fail(code, error);
    return file.Commit(error, syncNow);
}

bool SyncFileSystem(const std::string& folder, std::string* error) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Fail(errno, error);
    const int code = syncfs(fd) != 0 ? errno : 0;
    close(fd);
    return code == 0 || Fail(code, error);
}

std::string ToWindows1251(const std::string& utf8, bool* lossy) {
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    QStringEncoder encoder("windows-1251");
    const QByteArray bytes = encoder.encode(text);
    if (lossy) *lossy = !encoder.isValid() || encoder.hasError();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}
