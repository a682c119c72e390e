/*
 * Replays a session's log into a fresh study record and renders that as the protocol text, dated
 * by the session's end.
 */
#include "store/SessionProtocol.h"

#include "protocol/ProtocolText.h"
#include "record/RandomSource.h"
#include "store/ResumeState.h"

#include <algorithm>
#include <variant>

namespace {

// Without a stored end the latest time counts, not the last event's, as a clock set back can put
// them out of order.
int64_t EndedAtMs(const SessionLog& log) {
    if (log.end) return log.end->atMs;
    int64_t last = log.start.startedAtMs;
    for (const LoggedEvent& logged : log.events)
        last = std::max(last, std::visit([](const auto& e) { return e.atMs; }, logged.event));
    return last;
}

}  // namespace

std::string SessionProtocolText(const SessionLog& log) {
    StudyRecord record;
    LcgRandom random;
    ApplyResumeState(ReduceSession(log), record, random);
    // Floor division: a moment before 1970 still falls in its own second.
    const int64_t ms = EndedAtMs(log);
    // Example: -1500 ms divides to -1 with remainder -500, so the result is -2.
    const int64_t seconds = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
    return ProtocolText(record, ProtocolDateAt(static_cast<std::time_t>(seconds)));
}
