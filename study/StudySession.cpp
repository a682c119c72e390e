/*
 * Keeps the one session object for the process and empties its stored session on the first take,
 * so a second take gives none.
 */
#include "study/StudySession.h"

#include <utility>

StudySession& TheStudySession() {
    static StudySession session;
    return session;
}

std::optional<SessionToResume> TakeSessionToResume() {
    std::optional<SessionLog> log = std::exchange(TheStudySession().resume, std::nullopt);
    if (!log) return std::nullopt;
    ResumeState state = ReduceSession(*log);
    return SessionToResume{std::move(*log), state};
}
