#pragma once
// Which program holds a session: its host and pid, and when it last said it still runs. A lease
// is another live program's when that program is not this one, its heartbeat is recent, and (on
// this host) its process still exists; a killed program's lease is stale at once on its own host,
// and after kLeaseTimeoutMs on any other.

#include <cstdint>
#include <string>

struct LeaseHolder {
    std::string host;
    int64_t pid = 0;
    int64_t heartbeatAtMs = 0;
};

// A live program renews its lease this often; one not renewed for kLeaseTimeoutMs is stale.
// The margin covers a busy disk and clocks of two hosts that disagree by minutes.
constexpr int64_t kLeaseHeartbeatMs = int64_t{60} * 1000;
constexpr int64_t kLeaseTimeoutMs = int64_t{10} * 60 * 1000;

// This process, as its leases name it.
LeaseHolder ThisProgram();

// True when `holder` is a program other than this one that still runs, at UTC nowMs.
bool HeldByAnotherProgram(const LeaseHolder& holder, int64_t nowMs);

// "host H, pid P", for the messages.
std::string HolderText(const LeaseHolder& holder);
