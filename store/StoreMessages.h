#pragma once
// Where the session store lives, and what the participant is told about it: written in Russian,
// in the language of the translation installed.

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
// Before the question: the newest unfinished session is another program's, now running.
std::string SessionInUseNote(const ResumeCandidate& held);
// At start: the last session was finished but its protocol never saved; the command that makes
// its files.
std::string UnsavedSessionMessage(const ResumeCandidate& session);
// The same command, for stderr.
std::string ExportCommand(const std::string& id);
