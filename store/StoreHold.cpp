/*
 * Compares the store files this process has open with the files now at their paths, by device and
 * inode number. Problem scans the process's descriptors until all three files have been seen, then
 * checks the remembered identities against the paths and, on request, looks for the locks. Each
 * check returns a message for the first fault it finds and nothing otherwise, also when /proc
 * cannot be read.
 */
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

// A template because FileId is private to StoreHold: this free function cannot name the type, but
// the member functions can pass it in.
template <typename Id>
std::optional<Id> IdOf(const std::string& path) {
    struct stat info {};
    // stat follows links, so a path under /proc/self/fd gives the open file itself, even after its
    // name is gone.
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return Id{info.st_dev, info.st_ino};
}

template <typename Id>
bool Same(const Id& a, const Id& b) {
    return a.dev == b.dev && a.ino == b.ino;
}

}  // namespace

StoreHold::StoreHold(const std::string& dbPath) {
    std::error_code error;
    // The links under /proc/self/fd show resolved absolute paths, and Scan compares them as text,
    // so the path must have the same form. weakly_canonical also accepts a database that does not
    // exist yet.
    fs::path path = fs::weakly_canonical(fs::absolute(dbPath, error), error);
    if (error) path = dbPath;
    m_paths[0] = path.string();
    m_paths[1] = m_paths[0] + "-wal";
    m_paths[2] = m_paths[0] + "-shm";
}

std::optional<std::string> StoreHold::Scan() {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        std::string target = fs::read_symlink(entry.path(), linkError).string();
        if (linkError) continue;
        constexpr std::string_view kDeleted = " (deleted)";
        // Linux adds this suffix to the link of an unlinked file. Without cutting it off, a
        // deleted -wal file would match no path and go unnoticed.
        if (target.ends_with(kDeleted)) target.resize(target.size() - kDeleted.size());
        for (int i = 0; i < 3; ++i) {
            if (target != m_paths[i]) continue;
            const std::optional<FileId> open = IdOf<FileId>(entry.path().string());  // the open file itself
            if (!open) break;                                                        // closed meanwhile
            const std::optional<FileId> named = IdOf<FileId>(target);
            if (!named) return target + " was deleted while this program held it open";
            if (!Same(*named, *open)) return target + " was replaced while this program held it open";
            m_open[i] = open;
        }
    }
    return std::nullopt;
}

std::optional<std::string> StoreHold::Problem(bool checkLocks) {
    // The -wal and -shm files may be opened later than the database, so the scan repeats until
    // each has been seen.
    if (!m_open[0] || !m_open[1] || !m_open[2]) {
        if (std::optional<std::string> problem = Scan()) return problem;
    }
    for (int i = 0; i < 3; ++i) {
        if (!m_open[i]) continue;
        const std::optional<FileId> named = IdOf<FileId>(m_paths[i]);
        if (!named) return m_paths[i] + " was deleted while this program held it open";
        if (!Same(*named, *m_open[i])) return m_paths[i] + " was replaced while this program held it open";
    }
    return checkLocks ? LocksProblem() : std::nullopt;
}

std::optional<std::string> StoreHold::Forget() {
    for (std::optional<FileId>& open : m_open) open.reset();
    // This gives a message only for a file still open that has been deleted or replaced. The scan
    // also remembers sound files that another connection holds, hence the second reset.
    std::optional<std::string> problem = Scan();
    for (std::optional<FileId>& open : m_open) open.reset();
    return problem;
}

// Every store file SQLite holds open must have a POSIX lock of this process in /proc/locks: the
// database its shared lock, the -shm file the lock that says it is in use. Nothing when /proc
// cannot tell.
std::optional<std::string> StoreHold::LocksProblem() const {
    std::ifstream locks("/proc/locks");
    if (!locks) return std::nullopt;
    const long pid = ::getpid();
    bool held[3] = {false, false, false};
    std::string line;
    while (std::getline(locks, line)) {
        // "1: POSIX  ADVISORY  READ 1234 fe:00:10953511 1073741826 1073742335"
        char kind[16] = {};
        long owner = 0;
        unsigned major = 0, minor = 0;
        uintmax_t inode = 0;
        // Starred conversions are not counted, which leaves five: kind, owner, major, minor and
        // inode. The device numbers are hexadecimal and the inode is decimal: fe:00 reads as major
        // 254, minor 0.
        if (std::sscanf(line.c_str(), "%*d: %15s %*s %*s %ld %x:%x:%" SCNuMAX, kind, &owner, &major, &minor, &inode) !=
                5 ||
            std::string_view(kind) != "POSIX" || owner != pid) {
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            const std::optional<FileId>& open = m_open[i];
            if (open && major == ::major(open->dev) && minor == ::minor(open->dev) && inode == open->ino)
                held[i] = true;
        }
    }
    // The -wal file is left out because SQLite takes no locks on it; those of WAL mode lie on the
    // -shm file.
    for (int i : {0, 2}) {
        if (m_open[i] && !held[i]) return "this program lost its locks on " + m_paths[i];
    }
    return std::nullopt;
}
