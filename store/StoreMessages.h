#pragma once
// Where the session store lives, and what the participant is told about it, in Russian.

#include "store/SessionStore.h"

#include <string>

// $XDG_DATA_HOME/sonivex/sessions.sqlite (~/.local/share/sonivex/sessions.sqlite).
std::string DefaultStorePath();

// At start: the store cannot be used and the study runs without it.
std::string StoreUnavailableMessage(const std::string& path, StoreProblem problem, const std::string& reason);
// During the study: a write failed; what is not written stays in memory.
std::string StoreWriteFailedMessage(const std::string& path, StoreProblem problem, const std::string& reason);
// The start-up question about an unfinished session, its start in local time.
std::string ResumeQuestion(const ResumeCandidate& candidate);
