/*
 * Checks a loaded session before its values are used, and describes the first fault found. The id
 * comes first, then the draws at the start, then the events in their stored order, each sent by
 * its type to an EventFault overload.
 */
#include "store/StoredSession.h"

#include "record/StudyRecord.h"
#include "record/TerminalText.h"

namespace {

// Spelled out in ASCII ranges, so the locale has no say and bytes of non-ASCII UTF-8 letters are
// refused.
bool IsIdChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

bool IsCell(int cell) { return cell >= 0 && cell < kCellCount; }

// Each text starts with an article, to follow "event 12 is": "event 12 is a trial of cell -1,
// outside the grid".
struct EventFault {
    std::optional<std::string> operator()(const TrialPresented& e) const {
        if (!IsCell(e.cell)) return "a trial of cell " + std::to_string(e.cell) + ", outside the grid";
        if (e.draws > kMostStoredDraws) return "a trial after more than " + std::to_string(kMostStoredDraws) + " draws";
        return std::nullopt;
    }
    std::optional<std::string> operator()(const TrialAnswered& e) const {
        if (!IsCell(e.cell)) return "an answer for cell " + std::to_string(e.cell) + ", outside the grid";
        return std::nullopt;
    }
    std::optional<std::string> operator()(const CellsExcluded& e) const {
        // One bit per row: with 8 rows the limit is 256, so 255 (every row) passes.
        if (e.excludedRows >= (1u << kGridSize)) return "an exclusion of rows outside the grid";
        return std::nullopt;
    }
    std::optional<std::string> operator()(const SweepStarted& e) const {
        if (e.testIndex < 0) return "a sweep of test " + std::to_string(e.testIndex);
        return std::nullopt;
    }
    std::optional<std::string> operator()(const SweepStopped& e) const {
        if (e.testIndex < 0 || e.samplesPlayed < 0)
            return "a stop of sweep " + std::to_string(e.testIndex) + " after " + std::to_string(e.samplesPlayed) +
                   " samples";
        return std::nullopt;
    }
    // Event types without an overload above pass unchecked, so a new event that carries an index
    // needs its own.
    template <typename Other>
    std::optional<std::string> operator()(const Other&) const {
        return std::nullopt;
    }
};

}  // namespace

bool IsStoredSessionId(const std::string& id) {
    // The empty test must come first, since front() needs a character.
    if (id.empty() || id.size() > 64 || id.front() == '.' || id.front() == '-' || id.front() == '_') return false;
    for (const char c : id)
        if (!IsIdChar(c)) return false;
    return true;
}

std::optional<std::string> StoredSessionFault(const SessionLog& log) {
    // A refused id may hold control characters, hence the escaping before it is shown.
    if (!IsStoredSessionId(log.start.id))
        return "its id \"" + EscapeControls(log.start.id) + "\" is not one this program writes";
    if (log.start.draws > kMostStoredDraws)
        return "it claims more than " + std::to_string(kMostStoredDraws) + " draws at its start";
    for (const LoggedEvent& logged : log.events) {
        if (auto fault = std::visit(EventFault{}, logged.event))
            return "event " + std::to_string(logged.seq) + " is " + *fault;
    }
    return std::nullopt;
}
