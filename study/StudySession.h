#pragma once
// What the program's start-up hands the study about its session store: the run's one recorder,
// the pusher to the lab's server, the facts a new session records that the study does not know
// itself, and a stored session to take up instead of starting afresh.

#include "store/ResumeState.h"
#include "store/SessionEvents.h"

#include <optional>
#include <string>

class SessionPusher;
class SessionRecorder;

struct StudySession {
    SessionRecorder* recorder =
        nullptr;                      // lives for the program's run (set by main or a test); none: nothing is recorded
    SessionPusher* pusher = nullptr;  // with push_to set; outlived by the recorder; none: nothing is pushed
    std::string programVersion;
    std::string participant;           // the code of --participant or the settings; may be empty
    std::optional<SessionLog> resume;  // taken up by the next initial update, then gone
};

StudySession& TheStudySession();

// A stored session to go on with, reduced to the record as it stood.
struct SessionToResume {
    SessionLog log;
    ResumeState state;
};

// The session waiting in TheStudySession().resume, taken out; none when there is none.
std::optional<SessionToResume> TakeSessionToResume();
