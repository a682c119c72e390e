// What the store holds, session by session, and what of it went to which server.
#include "store/SessionStore.h"
#include "store/StoreSql.h"

#include <algorithm>

// Lists every session, oldest start first. The LEFT JOIN keeps sessions that were not imported;
// their source path and protocol date are NULL and come out as empty strings. An empty list means
// an empty store, while a failed query gives nullopt and sets m_reason.
std::optional<std::vector<SessionSummary>> SessionStore::ListSessions() {
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.exec("SELECT s.id, s.participant, s.started_at_ms, s.state,"
                    " (SELECT COUNT(DISTINCT a.cell) FROM answers a WHERE a.session_id = s.id),"
                    " (SELECT COUNT(*) FROM imported_cells c WHERE c.session_id = s.id"
                    "   AND c.answer IN ('matched', 'refused')),"
                    " (SELECT p.path FROM protocol_saves p WHERE p.session_id = s.id AND p.ok = 1"
                    "   ORDER BY p.seq DESC LIMIT 1),"
                    " i.source_path, i.protocol_date"
                    " FROM sessions s LEFT JOIN imported_protocols i ON i.session_id = s.id"
                    " ORDER BY s.started_at_ms, s.id")) {
        m_reason = TextOf(query.lastError());
        return std::nullopt;
    }
    std::vector<SessionSummary> sessions;
    while (query.next()) {
        SessionSummary s;
        s.id = S(query.value(0).toString());
        s.participant = S(query.value(1).toString());
        s.startedAtMs = query.value(2).toLongLong();
        s.state = StateOf(query.value(3).toString());
        const bool imported = s.state == SessionState::Imported;
        // An imported session has no events, so its count comes from the imported cells (column 5)
        // and its path from the source file (column 7). For the others, column 4 counts a cell
        // answered twice once, and column 6 is the latest successful save.
        s.answers = query.value(imported ? 5 : 4).toInt();
        s.protocolPath = S(query.value(imported ? 7 : 6).toString());
        s.protocolDate = S(query.value(8).toString());
        sessions.push_back(std::move(s));
    }
    return sessions;
}

// Keeps one row per session and target: a repeated push replaces the time and the state. The state
// stored is what UnpushedSessions compares with later. Nothing is written if SetDurable(false)
// fails.
bool SessionStore::RecordPush(const std::string& id, const std::string& target, SessionState state, int64_t atMs) {
    return SetDurable(false) &&
           WriteOne(
               "INSERT INTO pushes (session_id, target, pushed_at_ms, state) VALUES (?, ?, ?, ?)"
               " ON CONFLICT (session_id, target) DO UPDATE SET pushed_at_ms = excluded.pushed_at_ms,"
               " state = excluded.state",
               {Q(id), Q(target), Long(atMs), StateText(state)});
}

// Lists sessions that never went to `target` or whose state has changed since: one pushed while
// open is listed again once finished. Only those now in one of `states` are returned, so an empty
// `states` gives an empty list.
std::optional<std::vector<std::string>> SessionStore::UnpushedSessions(const std::string& target,
                                                                       const std::vector<SessionState>& states) {
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // The target is tested in the ON clause, not in WHERE, so a session pushed only to another
    // server still gets a NULL row and is listed.
    query.prepare(
        "SELECT s.id, s.state FROM sessions s"
        " LEFT JOIN pushes p ON p.session_id = s.id AND p.target = ?"
        " WHERE p.session_id IS NULL OR p.state <> s.state"
        " ORDER BY s.started_at_ms, s.id");
    query.addBindValue(Q(target));
    if (!query.exec()) {
        m_reason = TextOf(query.lastError());
        return std::nullopt;
    }
    std::vector<std::string> ids;
    while (query.next()) {
        const SessionState state = StateOf(query.value(1).toString());
        if (std::find(states.begin(), states.end(), state) != states.end()) ids.push_back(S(query.value(0).toString()));
    }
    return ids;
}

// Looks only at the newest session that was not imported and started at or after `oldestStartMs`;
// if that one does not qualify, older ones are not tried. nullopt means no candidate or a failed
// query, and only the failure sets m_reason.
std::optional<ResumeCandidate> SessionStore::LastUnsavedSession(int64_t oldestStartMs) {
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(
        "SELECT s.id, s.started_at_ms, s.participant, s.state,"
        " (SELECT COUNT(DISTINCT a.cell) FROM answers a WHERE a.session_id = s.id),"
        " (SELECT COUNT(*) FROM protocol_saves p WHERE p.session_id = s.id AND p.ok = 1"
        "   AND p.seq > (SELECT COALESCE(MAX(a.seq), 0) FROM answers a WHERE a.session_id = s.id))"
        " FROM sessions s WHERE s.state <> 'imported' AND s.started_at_ms >= ?"
        " ORDER BY s.started_at_ms DESC, s.id DESC LIMIT 1");
    query.addBindValue(Long(oldestStartMs));
    if (!query.exec()) {
        m_reason = TextOf(query.lastError());
        return std::nullopt;
    }
    if (!query.next()) return std::nullopt;
    // Column 5 counts successful saves made after the last answer. With a save at seq 40 and an
    // answer at seq 42 it is 0, so the session qualifies; a further save at 43 rules it out.
    if (StateOf(query.value(3).toString()) != SessionState::Finished || query.value(5).toInt() > 0) return std::nullopt;
    return ResumeCandidate{S(query.value(0).toString()),
                           query.value(1).toLongLong(),
                           S(query.value(2).toString()),
                           query.value(4).toInt(),
                           {}};
}
