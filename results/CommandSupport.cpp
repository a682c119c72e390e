/*
 * Takes a subcommand from its arguments to an open store: the parser is filled and run, the wanted
 * states are settled, the store is opened, and its sessions are listed and looked up by id.
 * ParseSubcommand and OpenStore return -1 when the caller may go on and an exit status otherwise.
 * ChosenStates and ParseStates print nothing and leave their message in *error. The options are
 * tied together by their spelling alone: ChosenStates asks the parser for the "all" and "state"
 * that AllOption and StateOption declare.
 */
#include "results/CommandSupport.h"

#include "platform/files/File.h"
#include "record/TerminalText.h"
#include "store/SessionPush.h"
#include "store/StoreLocation.h"
#include "store/StoreMessages.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// ParseStates accepts only the states listed here and --all expands to this list, so a state left
// out could be neither named nor reached by --all.
const SessionState kEveryState[] = {SessionState::Finished, SessionState::Open, SessionState::Abandoned,
                                    SessionState::Imported};

// Each text continues a message such as "cannot use the store NAME: ", so it starts in lower case
// and has no full stop.
const char* ProblemName(StoreProblem problem) {
    switch (problem) {
        case StoreProblem::NotADatabase: return "it is not a session store";
        case StoreProblem::Foreign: return "it is another program's database";
        case StoreProblem::Damaged: return "it is damaged";
        case StoreProblem::Newer: return "a newer version of the program wrote it";
        case StoreProblem::DiskFull: return "the disk is full";
        default: return "it cannot be opened";
    }
}

}  // namespace

// Every line quotes outside text (a file's name, a code, a server's words): shown with its control
// characters written out, so that none of them reaches the terminal.
void Say(const std::string& line) { std::fprintf(stderr, "%s: %s\n", kProgram, EscapeControls(line).c_str()); }

// With a null subcommand the hint points at the program's own help: "Try 'sonivex-sessions
// --help'."
int BadArguments(const std::string& reason, const char* subcommand) {
    Say(reason);
    std::fprintf(stderr, "Try '%s%s%s --help'.\n", kProgram, subcommand ? " " : "", subcommand ? subcommand : "");
    return kExitBadArguments;
}

std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The result can serve directly as the subcommand's exit status, as a failure has been printed by
// then.
int WriteOutput(const std::string& path, const std::string& content, bool syncNow) {
    std::string error;
    if (WriteFileReplacing(path, content, &error, syncNow)) return kExitDone;
    Say("cannot write " + path + ": " + error);
    return kExitRefused;
}

void DescribeSubcommand(const Subcommand& self, QCommandLineParser* parser) {
    parser->setApplicationDescription(QString::fromUtf8(self.description));
    parser->addHelpOption();
    parser->addPositionalArgument(QString::fromUtf8(self.name), QString::fromUtf8(self.summary),
                                  QString::fromUtf8(self.name));
}

// Uses parse() and not process(), which would end the program itself on an error or --help.
// DescribeSubcommand must have run on the parser first, since it adds the "help" option asked for
// here. Arguments that do not parse are reported even when --help is among them.
int ParseSubcommand(const Subcommand& self, const QStringList& arguments, QCommandLineParser* parser) {
    if (!parser->parse(arguments)) return BadArguments(parser->errorText().toStdString(), self.name);
    if (parser->isSet(QStringLiteral("help"))) {
        std::fputs(qUtf8Printable(parser->helpText()), stdout);
        return kExitDone;
    }
    return -1;
}

// All three texts go into one arg() call, so a percent sign inside one of them is not taken for a
// place to fill. With the defaults and "X" for `what`, the help reads "Write X to FILE (replaced
// if it exists)."
QCommandLineOption OutputOption(const char* what, const char* valueName, const char* replaced) {
    return QCommandLineOption({QStringLiteral("o"), QStringLiteral("output")},
                              QStringLiteral("Write %1 to %2 (%3).")
                                  .arg(QLatin1String(what), QLatin1String(valueName), QLatin1String(replaced)),
                              QLatin1String(valueName));
}

QCommandLineOption StoreOption(bool several) {
    // Put together, not through arg(): the socket folder's %2F must stay as it is.
    QString help = QStringLiteral(
                       "The session store FILE, or a server postgresql://HOST/DATABASE (HOST may be a socket "
                       "folder, as %2Fvar%2Frun%2Fpostgresql; the password comes from PGPASSWORD or a pgpass file), "
                       "instead of the default store ") +
                   QString::fromStdString(DefaultStorePath()) + QLatin1Char('.');
    // `several` changes only the help text; the parser accepts a repeated option either way.
    if (several) help += QStringLiteral(" Give it again to read several.");
    return QCommandLineOption(QStringLiteral("store"), help, QStringLiteral("STORE"));
}

QCommandLineOption AllOption() {
    return QCommandLineOption(QStringLiteral("all"), QStringLiteral("Every session of the store, whatever its state."));
}

QCommandLineOption StateOption() {
    return QCommandLineOption(QStringLiteral("state"),
                              QStringLiteral("The sessions in these states (a comma-separated list of finished, "
                                             "unfinished, abandoned and imported) instead of finished and imported."),
                              QStringLiteral("LIST"));
}

// When both options are given, *states is left as it was; when ParseStates fails, it may hold the
// states read before the bad one.
bool ChosenStates(const QCommandLineParser& parser, std::vector<SessionState>* states, std::string* error) {
    const bool all = parser.isSet(QStringLiteral("all")), some = parser.isSet(QStringLiteral("state"));
    if (all && some) {
        *error = "--all and --state exclude each other";
        return false;
    }
    if (some) return ParseStates(parser.values(QStringLiteral("state")), states, error);
    *states = all ? std::vector<SessionState>(std::begin(kEveryState), std::end(kEveryState)) : CompleteStates();
    return true;
}

// From the point where the SessionStore is made, opened->store stays set even if opening fails,
// because the problem and its reason are read from it. Go by the return value, not by the pointer.
int OpenStore(const QString& location, StoreUse use, OpenedStore* opened) {
    const std::string text = location.isEmpty() ? DefaultStorePath() : Local(location);
    std::string error;
    std::optional<StoreConnection> connection = StoreLocation(text, &error);
    if (!connection) return BadArguments(error, nullptr);
    const bool server = connection->driver != "QSQLITE";
    // A server that does not answer is given up after ten seconds rather than never.
    if (server) connection->options += std::string(connection->options.empty() ? "" : ";") + "connect_timeout=10";
    opened->name = StoreName(*connection);
    // Only Create may go on without the file. The hint about the first study is added for the
    // default store alone, since a path the user gave is simply not there.
    if (!server && use != StoreUse::Create && !QFileInfo::exists(QString::fromStdString(text))) {
        Say("no session store " + text +
            (location.isEmpty() ? " (the program makes it at its first study; --store names another)" : ""));
        return kExitRefused;
    }
    // A store to update must exist as one: an empty file would be given the tables.
    if (!server && use == StoreUse::Update && QFileInfo(QString::fromStdString(text)).isFile() &&
        QFileInfo(QString::fromStdString(text)).size() == 0) {
        Say("cannot use the store " + opened->name + ": " + ProblemName(StoreProblem::NotADatabase) +
            ": an empty file");
        return kExitRefused;
    }
    opened->store = std::make_unique<SessionStore>(*connection);
    // The quick check is asked for only when a store file is opened for writing, not for a server
    // or for reading.
    const bool ok = use == StoreUse::Read ? opened->store->OpenToRead() : opened->store->Open(/*quickCheck=*/!server);
    if (ok) return -1;
    const SessionStore& store = *opened->store;
    // A file's message names the problem and then the reason, as in "cannot use the store NAME: it
    // is damaged: REASON". For a server that cannot be opened, the general phrase is dropped and
    // the reason stands alone.
    Say((server ? "cannot use the server " : "cannot use the store ") + opened->name + ": " +
        (server && store.Problem() == StoreProblem::CannotOpen ? std::string()
                                                               : std::string(ProblemName(store.Problem())) + ": ") +
        store.Reason());
    return kExitRefused;
}

// On failure *sessions keeps its former content.
bool ListAll(OpenedStore& opened, std::vector<SessionSummary>* sessions) {
    auto listed = opened.store->ListSessions();
    if (!listed) {
        Say("cannot read " + opened.name + ": " + opened.store->Reason());
        return false;
    }
    *sessions = std::move(*listed);
    return true;
}

// A whole id wins at once, even if it also begins other ids: among ab1, ab12 and ab13, "ab1" finds
// the first, while "ab" matches all three and is refused. The result points into `sessions`, which
// must outlive it and stay unchanged.
const SessionSummary* ResolveSession(const std::vector<SessionSummary>& sessions, const std::string& name,
                                     const std::string& storeName, bool* missing) {
    std::vector<const SessionSummary*> matches;
    for (const SessionSummary& s : sessions) {
        if (s.id == name) return &s;
        // An empty name is the start of every id, so without the first test it would pick the
        // session of a store that holds just one.
        if (!name.empty() && s.id.rfind(name, 0) == 0) matches.push_back(&s);
    }
    if (matches.size() == 1) return matches.front();
    // *missing is only ever set to true, so the caller must clear it beforehand. An ambiguous name
    // is printed even when `missing` is given.
    if (matches.empty() && missing)
        *missing = true;
    else if (matches.empty())
        Say("no session " + name + " in " + storeName);
    else
        Say(name + " is the start of " + std::to_string(matches.size()) + " sessions' ids in " + storeName +
            "; give more of it");
    return nullptr;
}

// These names are also what ParseStates compares --state with, so they must match the ones
// StateOption's help lists.
const char* StateName(SessionState state) {
    switch (state) {
        case SessionState::Finished: return "finished";
        case SessionState::Abandoned: return "abandoned";
        case SessionState::Imported: return "imported";
        case SessionState::Open: break;
    }
    return "unfinished";
}

// Takes one value per --state given, each a comma-separated list, so "finished" and "abandoned,
// imported" together yield three states. Spaces around a name are ignored, case is not, and a
// state named twice is stored twice.
bool ParseStates(const QStringList& values, std::vector<SessionState>* states, std::string* error) {
    states->clear();
    for (const QString& value : values) {
        for (const QString& name : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool known = false;
            for (SessionState s : kEveryState) {
                if (name.trimmed() != QLatin1String(StateName(s))) continue;
                known = true;
                states->push_back(s);
            }
            if (!known) {
                *error = "unknown state '" + name.toStdString() + "': finished, unfinished, abandoned or imported";
                return false;
            }
        }
    }
    // A value that is empty or holds only commas names nothing, and is refused rather than passed
    // on as an empty choice.
    if (states->empty()) *error = "--state names no state";
    return !states->empty();
}
