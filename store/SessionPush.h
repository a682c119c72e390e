#pragma once
// Copying sessions of a booth's store to a lab's server: one transaction per session, so that an
// interrupted push leaves no half session there, and a record in the booth's store of what went
// where, so that the unsent ones can be sent later.

#include "store/SessionStore.h"

#include <cstdint>
#include <string>
#include <vector>

// What is pushed, pooled and reported unless asked otherwise: sessions that ended with every cell
// done, and protocol files imported (the record of a study that was saved).
const std::vector<SessionState>& CompleteStates();

// Copies session `id` of `local` to `server` and records it in `local` as pushed to `target` (the
// server's URL). Failed with *problem saying why; a session copied but not recorded keeps its
// outcome and *problem says so.
WriteOutcome PushSession(SessionStore& local, SessionStore& server, const std::string& target, const std::string& id,
                         int64_t nowMs, std::string* problem);
