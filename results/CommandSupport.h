#pragma once
// What the subcommands of sonivex-sessions share: their description, messages on stderr, the
// output written safely, and the session store or server they read.

#include "results/ParticipantResults.h"
#include "results/SessionsCommand.h"
#include "store/SessionStore.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

struct Subcommand {
    const char* name;
    bool drawsPlots;
    const char* summary;
    const char* description;
    int (*run)(const Subcommand& self, const QStringList& arguments);
};

int Pool(const Subcommand& self, const QStringList& arguments);
int Report(const Subcommand& self, const QStringList& arguments);
int List(const Subcommand& self, const QStringList& arguments);
int Export(const Subcommand& self, const QStringList& arguments);
int Import(const Subcommand& self, const QStringList& arguments);
int Push(const Subcommand& self, const QStringList& arguments);

inline constexpr char kProgram[] = "sonivex-sessions";

// "sonivex-sessions: LINE" on stderr.
void Say(const std::string& line);
int BadArguments(const std::string& reason, const char* subcommand);
std::string Local(const QString& path);
// The file written safely; with syncNow false its flush to disk is left to one SyncFileSystem
// after a batch.
int WriteOutput(const std::string& path, const std::string& content, bool syncNow = true);

// The subcommand's description, --help and its name as the first positional argument.
void DescribeSubcommand(const Subcommand& self, QCommandLineParser* parser);
// Parses; returns -1 to go on, or the exit status when help was shown or the arguments are bad.
int ParseSubcommand(const Subcommand& self, const QStringList& arguments, QCommandLineParser* parser);
QCommandLineOption OutputOption(const char* what, const char* valueName = "FILE",
                                const char* replaced = "replaced if it exists");
QCommandLineOption StoreOption(bool several);
// --all and --state LIST: which sessions of a store, unless named.
QCommandLineOption AllOption();
QCommandLineOption StateOption();
// The states --all or --state ask for: finished and imported when neither is given. False with
// *error when both are, or a state is unknown.
bool ChosenStates(const QCommandLineParser& parser, std::vector<SessionState>* states, std::string* error);

// A store opened for a subcommand, with its name for messages.
struct OpenedStore {
    std::string name;
    std::unique_ptr<SessionStore> store;
};

enum class StoreUse {
    Read,    // must exist; read only
    Update,  // must exist; written (push records)
    Create,  // made when missing (import)
};

// The store `location` names (a file or a server URL; the default store when empty). On failure
// the reason is said and the exit status returned; -1 on success.
int OpenStore(const QString& location, StoreUse use, OpenedStore* opened);

// Every session of the opened store; false when they cannot be read (said).
bool ListAll(OpenedStore& opened, std::vector<SessionSummary>* sessions);

// A session named on the command line: its whole id, or the start of one that no other session's
// id shares. Null when it names none or several, with the reason said unless a store without it
// is no fault (*missing is then set instead).
const SessionSummary* ResolveSession(const std::vector<SessionSummary>& sessions, const std::string& name,
                                     const std::string& storeName, bool* missing = nullptr);

// The states named by --state ("finished,imported"), or false with *error.
bool ParseStates(const QStringList& values, std::vector<SessionState>* states, std::string* error);
const char* StateName(SessionState state);  // finished, unfinished, abandoned, imported
