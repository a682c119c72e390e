#pragma once
// Whether this process still holds an SQLite store in WAL mode as SQLite believes it does. POSIX
// locks belong to the process: any close of a descriptor of the store's file in this process,
// even one SQLite never saw, releases every lock SQLite holds on it. Another program that then
// closes the store believes it is the last user and deletes the -wal and -shm files, and what
// this process commits afterwards goes to a deleted file. Read from /proc: the check itself
// opens none of the store's files.

#include <optional>
#include <string>

// The store's files as the kernel names them (absolute, links resolved).
struct StoreFiles {
    std::string db;
    std::string wal;
    std::string shm;
};
StoreFiles StoreFilesOf(const std::string& dbPath);

// Why the hold is unsound, or nothing: a file of the store that this process holds open is no
// longer the file at its path (deleted or replaced by another program); with locksExpected (a
// connection has read or written the store), this process holds no lock on the database or on
// its -shm file.
std::optional<std::string> StoreHoldProblem(const StoreFiles& files, bool locksExpected);
