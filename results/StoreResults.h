#pragma once
// Results kept in a session store: a protocol file taken in as a session of its own, and one
// participant's results read back from a session, recorded by the study or imported.

#include "results/ParticipantResults.h"
#include "store/ImportedProtocol.h"
#include "store/SessionStore.h"

#include <cstdint>
#include <string>

// A protocol's results (as ReadProtocolFile gives them) as the store keeps the file.
ImportedProtocol ImportedOf(const ParticipantResults& results, const std::string& sha256, int64_t importedAtMs);

// An imported protocol as its file read: the origin is the file it was imported from.
ParticipantResults ResultsOfImported(const ImportedProtocol& protocol);

// A recorded session as the study left it: the mean hearing limits once the exclusion was made,
// the program's grid as a protocol prints it, every cell's answer with its response time, and how the session ran (the
// device, underruns, resumes and the facts of SessionFactNames.h). The date is the local day of
// its start, as a protocol prints it.
ParticipantResults ResultsOfSession(const SessionLog& log, const std::string& origin);

// The results of the session `summary` lists, read from `store`; false with *error.
bool LoadResults(SessionStore& store, const SessionSummary& summary, const std::string& origin,
                 ParticipantResults* results, std::string* error);

// The local day of a time as a protocol prints it: "2011.05.17".
std::string ProtocolDay(int64_t ms);
