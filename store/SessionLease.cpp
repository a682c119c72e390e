// The leases: which program holds which session, and the store's statements about them.
#include "store/SessionLease.h"

#include "store/SessionStore.h"
#include "store/StoreSql.h"

#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <unistd.h>

LeaseHolder ThisProgram() {
    static const LeaseHolder me{S(QSysInfo::machineHostName()), static_cast<int64_t>(getpid()), 0};
    return me;
}

// The age of the heartbeat is judged before the process: 600000 ms still counts as recent, 600001
// does not. A heartbeat ahead of nowMs gives a negative age and so counts as recent.
bool HeldByAnotherProgram(const LeaseHolder& holder, int64_t nowMs) {
    const LeaseHolder me = ThisProgram();
    if (holder.host == me.host && holder.pid == me.pid) return false;
    // Also on this host: after a reboot the pid may be another process's.
    if (nowMs - holder.heartbeatAtMs > kLeaseTimeoutMs) return false;
    // A pid on another host cannot be tested from here, so the recent heartbeat alone decides.
    if (holder.host != me.host) return true;
    // kill takes 0 and negative pids as process groups, so such a value could pass for a live
    // process.
    if (holder.pid <= 0) return false;
    // Signal 0 delivers nothing and only tests that the process exists; EPERM means it does, under
    // a user this one may not signal.
    return kill(static_cast<pid_t>(holder.pid), 0) == 0 || errno == EPERM;
}

std::string HolderText(const LeaseHolder& holder) {
    return "host " + holder.host + ", pid " + std::to_string(holder.pid);
}

namespace {

std::optional<LeaseHolder> HolderOf(const QSqlQuery& query, int hostColumn) {
    if (query.value(hostColumn).isNull()) return std::nullopt;
    return LeaseHolder{S(query.value(hostColumn).toString()), query.value(hostColumn + 1).toLongLong(),
                       query.value(hostColumn + 2).toLongLong()};
}

}  // namespace

// An empty result means no lease, a stale one, this program's own, or a failed read. Only a failed
// read writes *error, so the caller passes it in clear and checks it.
std::optional<LeaseHolder> SessionStore::LiveHolder(const std::string& id, QSqlError* error) {
    QSqlQuery& query = m_statements->Get("SELECT host, pid, heartbeat_at_ms FROM session_leases WHERE session_id = ?");
    if (!Run(query, {Q(id)})) {
        *error = query.lastError();
        return std::nullopt;
    }
    std::optional<LeaseHolder> holder;
    if (query.next()) holder = HolderOf(query, 0);
    query.finish();
    if (holder && HeldByAnotherProgram(*holder, UtcNowMs())) return holder;
    return std::nullopt;
}

// The upsert replaces whoever holds the row, so a caller that must respect a live holder checks
// first, in the same transaction.
bool SessionStore::TakeLease(const std::string& id, QSqlError* error) {
    const LeaseHolder me = ThisProgram();
    // One session at a time: the one before is this program's no longer.
    return m_statements->Run("DELETE FROM session_leases WHERE host = ? AND pid = ? AND session_id <> ?",
                             {Q(me.host), Long(me.pid), Q(id)}, error) &&
           m_statements->Run(
               "INSERT INTO session_leases (session_id, host, pid, heartbeat_at_ms) VALUES (?, ?, ?, ?)"
               " ON CONFLICT (session_id) DO UPDATE SET host = excluded.host, pid = excluded.pid,"
               " heartbeat_at_ms = excluded.heartbeat_at_ms",
               {Q(id), Q(me.host), Long(me.pid), Long(UtcNowMs())}, error);
}

// False with *heldBy set means another program holds the session; false with it empty means the
// store failed.
bool SessionStore::ClaimSession(const std::string& id, std::optional<LeaseHolder>* heldBy) {
    heldBy->reset();
    if (!SetDurable(true)) return false;
    return InTransaction(
        m_db,
        [&](QSqlError* error) {
            *heldBy = LiveHolder(id, error);
            if (error->isValid()) return false;
            return !*heldBy && TakeLease(id, error);
        },
        &m_problem, &m_reason);
}

// Unlike ClaimSession this looks for no live holder: it takes the lease over from whoever has it.
bool SessionStore::TakeLease(const std::string& id) {
    return SetDurable(false) &&
           InTransaction(
               m_db, [&](QSqlError* error) { return TakeLease(id, error); }, &m_problem, &m_reason);
}

// Matching host and pid keeps a late renewal from touching a lease that another program has since
// taken over.
bool SessionStore::RenewLease(const std::string& id) {
    const LeaseHolder me = ThisProgram();
    return SetDurable(false) &&
           WriteOne("UPDATE session_leases SET heartbeat_at_ms = ? WHERE session_id = ? AND host = ? AND pid = ?",
                    {Long(UtcNowMs()), Q(id), Q(me.host), Long(me.pid)});
}

bool SessionStore::ReleaseLeases() {
    const LeaseHolder me = ThisProgram();
    return SetDurable(true) &&
           WriteOne("DELETE FROM session_leases WHERE host = ? AND pid = ?", {Q(me.host), Long(me.pid)});
}
