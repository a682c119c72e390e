#pragma once
// The protocol a recorded session's program writes when it is saved, made again from the
// session's events: for a study whose program ended before the save.

#include "store/SessionEvents.h"

#include <string>

// The protocol text (UTF-8, as ProtocolText gives it) of the study record as the session's last
// event left it, dated the local day the session ended: its stored end, else its last event.
std::string SessionProtocolText(const SessionLog& log);
