#include "store/StoreHold.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

struct FileId {
    dev_t dev;
    ino_t ino;
};

std::optional<FileId> IdOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

// A descriptor of ours whose file is not the one at its path any more.
std::optional<std::string> DetachedFile(const StoreFiles& files) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        std::string target = fs::read_symlink(entry.path(), linkError).string();
        if (linkError) continue;
        constexpr std::string_view kDeleted = " (deleted)";
        if (target.size() > kDeleted.size() && target.ends_with(kDeleted)) target.resize(target.size() - kDeleted.size());
        if (target != files.db && target != files.wal && target != files.shm) continue;
        const std::optional<FileId> open = IdOf(entry.path().string());  // the open file itself
        if (!open) continue;  // closed meanwhile
        const std::optional<FileId> named = IdOf(target);
        if (!named) return target + " was deleted while this program held it open";
        if (named->dev != open->dev || named->ino != open->ino) {
            return target + " was replaced while this program held it open";
        }
    }
    return std::nullopt;
}

// Whether /proc/locks lists a POSIX lock of this process on the file; nothing when it cannot tell.
std::optional<bool> HoldsLockOn(const FileId& file) {
    std::ifstream locks("/proc/locks");
    if (!locks) return std::nullopt;
    const long pid = ::getpid();
    std::string line;
    while (std::getline(locks, line)) {
        // "1: POSIX  ADVISORY  READ 1234 fe:00:10953511 1073741826 1073742335"
        char kind[16] = {};
        long owner = 0;
        unsigned major = 0, minor = 0;
        uintmax_t inode = 0;
        if (std::sscanf(line.c_str(), "%*d: %15s %*s %*s %ld %x:%x:%" SCNuMAX, kind, &owner, &major, &minor, &inode) != 5) {
            continue;
        }
        if (std::string_view(kind) == "POSIX" && owner == pid && major == ::major(file.dev) &&
            minor == ::minor(file.dev) && inode == file.ino) {
            return true;
        }
    }
    return false;
}

}  // namespace

StoreFiles StoreFilesOf(const std::string& dbPath) {
    std::error_code error;
    fs::path path = fs::weakly_canonical(fs::absolute(dbPath, error), error);
    if (error) path = dbPath;
    const std::string db = path.string();
    return {db, db + "-wal", db + "-shm"};
}

std::optional<std::string> StoreHoldProblem(const StoreFiles& files, bool locksExpected) {
    if (std::optional<std::string> detached = DetachedFile(files)) return detached;
    if (!locksExpected) return std::nullopt;
    for (const std::string* path : {&files.db, &files.shm}) {
        const std::optional<FileId> id = IdOf(*path);
        if (!id) continue;  // found above when it was open
        if (HoldsLockOn(*id) == false) return "this program lost its locks on " + *path;
    }
    return std::nullopt;
}
