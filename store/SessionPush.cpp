/*
 * Reads one session from the local store, writes it to the server in the form its state calls for,
 * and then records the push locally. The record comes last, so a failed write leaves the session
 * unsent and a later push can try it again.
 */
#include "store/SessionPush.h"

const std::vector<SessionState>& CompleteStates() {
    static const std::vector<SessionState> states{SessionState::Finished, SessionState::Imported};
    return states;
}

WriteOutcome PushSession(SessionStore& local, SessionStore& server, const std::string& target, const std::string& id,
                         int64_t nowMs, std::string* problem) {
    problem->clear();
    const std::optional<SessionLog> log = local.LoadSession(id);
    if (!log) {
        *problem = "session " + id + " cannot be read: " + local.Reason();
        return WriteOutcome::Failed;
    }
    WriteOutcome outcome = WriteOutcome::Failed;
    if (log->state == SessionState::Imported) {
        const std::optional<ImportedProtocol> imported = local.LoadImported(id);
        if (!imported) {
            *problem = "session " + id + " cannot be read: " + local.Reason();
            return WriteOutcome::Failed;
        }
        std::string existing;
        outcome = server.WriteImported(*imported, /*durable=*/true, &existing);
    } else {
        outcome = server.WriteCopy(*log);
    }
    if (outcome == WriteOutcome::Failed) {
        *problem = "session " + id + " not pushed: " + server.Reason();
        return outcome;
    }
    // An Unchanged outcome is recorded too: a session that reached the server without a local
    // record gets one at the next push.
    if (!local.RecordPush(id, target, log->state, nowMs))
        *problem = "session " + id + " pushed, but the local store could not record it: " + local.Reason();
    return outcome;
}
