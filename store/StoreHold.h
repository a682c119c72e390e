#pragma once
// Whether this process still holds an SQLite store in WAL mode as SQLite believes it does. POSIX
// locks belong to the process: any close of a descriptor of the store's file in this process,
// even one SQLite never saw, releases every lock SQLite holds on it. Another program that then
// closes the store believes it is the last user and deletes the -wal and -shm files, and what
// this process commits afterwards goes to a deleted file. Read from /proc and by stat: the
// check itself opens none of the store's files.

#include <sys/types.h>

#include <optional>
#include <string>

class StoreHold {
public:
    explicit StoreHold(const std::string& dbPath);

    // Why the hold is unsound, or nothing: a file of the store that this process holds open is
    // no longer the file at its path (deleted or replaced by another program); with checkLocks
    // (a connection has read the file, so SQLite believes it holds them), this process holds no
    // lock on the database or on its -shm file. The files seen open are remembered, so that
    // a check of them costs three stat calls; the locks cost a read of /proc/locks.
    std::optional<std::string> Problem(bool checkLocks);
    // After the connection was closed: the files seen open are forgotten, and any of them still
    // open in this process (another connection's) is named.
    std::optional<std::string> Forget();

    const std::string& DbPath() const { return m_paths[0]; }

private:
    struct FileId {
        dev_t dev = 0;
        ino_t ino = 0;
    };
    std::optional<std::string> Scan();  // every descriptor of ours, remembering the store's
    std::optional<std::string> LocksProblem() const;

    std::string m_paths[3];  // the database, its -wal and -shm files: absolute, links resolved
    std::optional<FileId> m_open[3];
};
