#pragma once
// Start-up's dealings with the session store before the first study: a store that cannot be used
// is said once, an unfinished session is offered for continuing, and --resume takes one up. The
// session taken up waits in TheStudySession().resume for the view's first initial update.

#include <cstdint>
#include <optional>
#include <string>

class SessionRecorder;

// --resume ID. Empty when the session waits to be taken up, else the error for stderr.
std::string TakeUpStoredSession(SessionRecorder& recorder, const std::string& id);

// Before the first study: the store's message when it cannot be used, then, with maxAgeMs set,
// the question about the newest unfinished session started within maxAgeMs: yes takes it up, no
// gives it up (it stays in the store). False when the question went unanswered because the
// program is ending.
// With a participant's code, only that participant's sessions are offered; one another live
// program runs never is (the question, or stderr when there is none, says that it is in use).
// Before the question, a box says when the last session ended unsaved.
bool AskAboutStoredSession(SessionRecorder* recorder, std::optional<int64_t> maxAgeMs, const std::string& participant);

// At every start, on stderr: the last session started within maxAgeMs was finished but its
// protocol never saved, and the command that writes its files.
void TellUnsavedSession(SessionRecorder& recorder, int64_t maxAgeMs);

// With SONIVEX_STARTUP_TIMES set, one line on stderr: `what` and the monotonic clock in ms, for
// the start-up benchmark.
void MarkStartupMoment(const char* what);
