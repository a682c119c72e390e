// pool and report: every participant's results from protocol files, session stores and servers.
#include "results/CommandSupport.h"
#include "results/PooledTable.h"
#include "results/PooledWorkbook.h"
#include "results/ProtocolReader.h"
#include "results/ReportPage.h"
#include "results/StoreResults.h"
#include "store/StoreLocation.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <set>

namespace {

// What a subcommand reads: protocol files named on the command line, and stores.
struct Inputs {
    QStringList files;
    QStringList stores;                // an empty name is the default store
    std::vector<SessionState> states;  // the sessions taken from a store
    QStringList sessions;              // or these alone
};

struct InputOptions {
    QCommandLineOption store = StoreOption(/*several=*/true);
    QCommandLineOption all = AllOption();
    QCommandLineOption state = StateOption();
    QCommandLineOption session{QStringLiteral("session"),
                               QStringLiteral("The session ID alone (or the start of its id), whatever its state; give "
                                              "it again for more."),
                               QStringLiteral("ID")};
};

void AddInputOptions(const InputOptions& options, QCommandLineParser* parser) {
    parser->addOptions({options.store, options.all, options.state, options.session});
    parser->addPositionalArgument(QStringLiteral("files"),
                                  QStringLiteral("Protocol files (.xls) of this program or the older Windows one."),
                                  QStringLiteral("[FILE.xls...]"));
}

bool TakeInputs(const QCommandLineParser& parser, const InputOptions& options, Inputs* inputs, std::string* problem) {
    inputs->files = parser.positionalArguments().mid(1);  // the first is the subcommand's name
    inputs->stores = parser.values(options.store);
    inputs->sessions = parser.values(options.session);
    const bool all = parser.isSet(options.all), someStates = parser.isSet(options.state);
    if (!ChosenStates(parser, &inputs->states, problem)) return false;
    if (!inputs->sessions.isEmpty() && (all || someStates)) {
        *problem = "--session names the sessions itself: without --all or --state";
        return false;
    }
    for (const QString& store : inputs->stores) {
        std::optional<StoreConnection> connection = StoreLocation(Local(store), problem);
        if (!connection) return false;
    }
    // The default store, unless only protocol files are named.
    const bool wantsStore = all || someStates || !inputs->sessions.isEmpty() || inputs->files.isEmpty();
    if (inputs->stores.isEmpty() && wantsStore) inputs->stores << QString();
    return true;
}

// The participants of one store, in its order; false when one cannot be read (said). The sessions
// --session names are looked for in every store read: *found gets those this one holds.
bool ReadStore(const QString& location, const Inputs& inputs, std::vector<ParticipantResults>* participants,
               std::set<QString>* found) {
    OpenedStore opened;
    if (OpenStore(location, StoreUse::Read, &opened) >= 0) return false;
    std::vector<SessionSummary> sessions;
    if (!ListAll(opened, &sessions)) return false;
    std::vector<const SessionSummary*> chosen;
    if (!inputs.sessions.isEmpty()) {
        for (const QString& name : inputs.sessions) {
            bool missing = false;
            const SessionSummary* session = ResolveSession(sessions, name.toStdString(), opened.name, &missing);
            if (missing) continue;
            if (session == nullptr) return false;
            found->insert(name);
            chosen.push_back(session);
        }
    } else {
        for (const SessionSummary& s : sessions)
            if (std::find(inputs.states.begin(), inputs.states.end(), s.state) != inputs.states.end())
                chosen.push_back(&s);
    }
    participants->reserve(participants->size() + chosen.size());
    for (const SessionSummary* summary : chosen) {
        ParticipantResults results;
        std::string error;
        if (!LoadResults(*opened.store, *summary, opened.name, &results, &error)) {
            Say(opened.name + ": session " + summary->id + " cannot be read: " + error);
            return false;
        }
        participants->push_back(std::move(results));
    }
    return true;
}

// Reads every input, the stores first; each refused input gets one line on stderr. A participant
// read before (the same protocol's bytes, or the same session from a booth's store and the lab's
// server) is taken once.
bool LoadParticipants(const Inputs& inputs, std::vector<ParticipantResults>* participants) {
    bool refused = false;
    std::set<QString> found;
    for (const QString& store : inputs.stores) refused = !ReadStore(store, inputs, participants, &found) || refused;
    for (const QString& name : inputs.sessions) {
        if (found.count(name) != 0) continue;
        Say("no session " + name.toStdString() + " in " + (inputs.stores.size() == 1 ? "the store" : "the stores") +
            " read");
        refused = true;
    }
    std::set<std::string> ids;
    size_t sameInStores = 0;
    std::vector<ParticipantResults> unique;
    unique.reserve(participants->size() + static_cast<size_t>(inputs.files.size()));
    for (ParticipantResults& p : *participants) {
        if (ids.insert(p.sessionId).second)
            unique.push_back(std::move(p));
        else
            ++sameInStores;
    }
    if (sameInStores > 0) Say(std::to_string(sameInStores) + " sessions were in more than one store, taken once");
    std::map<std::string, std::string> seen;  // a protocol file's session id -> the file it came from
    for (const QString& file : inputs.files) {
        const std::string path = Local(file);
        ParticipantResults results;
        ProtocolFault fault;
        if (!ReadProtocolFile(path, &results, &fault)) {
            Say(ProtocolFaultText(path, fault));
            refused = true;
            continue;
        }
        if (ids.count(results.sessionId) != 0) {
            const auto earlier = seen.find(results.sessionId);
            Say(path + ": the same protocol as " + (earlier != seen.end() ? earlier->second : "one in the store") +
                ", taken once");
            continue;
        }
        ids.insert(results.sessionId);
        seen.emplace(results.sessionId, path);
        unique.push_back(std::move(results));
    }
    *participants = std::move(unique);
    return !refused;
}

// Parses a subcommand's arguments and reads its inputs. Returns -1 to go on with *participants
// read and *output named, or the exit status when the command is done: help shown, bad arguments,
// or an input refused. Nothing is written when an input is refused: a pooled table or a report that
// silently left one out would be taken for the whole study.
// `extra` are the subcommand's own options; *extraValues gets their values, in order.
int ParseAndRead(const Subcommand& self, const QStringList& arguments, const char* outputWhat, std::string* output,
                 std::vector<ParticipantResults>* participants, const QList<QCommandLineOption>& extra = {},
                 QStringList* extraValues = nullptr) {
    QCommandLineParser parser;
    DescribeSubcommand(self, &parser);
    const QCommandLineOption outputOption = OutputOption(outputWhat);
    parser.addOption(outputOption);
    parser.addOptions(extra);
    const InputOptions options;
    AddInputOptions(options, &parser);
    if (const int done = ParseSubcommand(self, arguments, &parser); done >= 0) return done;
    for (const QCommandLineOption& option : extra) extraValues->append(parser.value(option));
    Inputs inputs;
    std::string problem;
    if (!TakeInputs(parser, options, &inputs, &problem)) return BadArguments(problem, self.name);
    const QString out = parser.value(outputOption);
    if (out.isEmpty()) return BadArguments("no output file given (-o FILE)", self.name);
    if (const QString same = QFileInfo(out).canonicalFilePath(); !same.isEmpty()) {
        for (const QString& file : inputs.files)
            if (QFileInfo(file).canonicalFilePath() == same)
                return BadArguments(Local(out) + " is one of the protocol files read; it is not replaced", self.name);
        for (const QString& store : inputs.stores)
            if (!store.isEmpty() && QFileInfo(store).canonicalFilePath() == same)
                return BadArguments(Local(out) + " is a store read; it is not replaced", self.name);
    }
    *output = Local(out);
    if (LoadParticipants(inputs, participants)) {
        if (!participants->empty()) return -1;
        Say(*output +
            " not written: no session or protocol to take (the stores' finished and imported sessions "
            "are taken unless --all, --state or --session say otherwise)");
        return kExitRefused;
    }
    Say(*output + " not written: an input was refused");
    return kExitRefused;
}

}  // namespace

int Pool(const Subcommand& self, const QStringList& arguments) {
    const QCommandLineOption format(QStringLiteral("format"),
                                    QStringLiteral("csv or xlsx; by default the output's extension says (.xlsx), "
                                                   "else csv."),
                                    QStringLiteral("FORMAT"));
    std::string output;
    std::vector<ParticipantResults> participants;
    QStringList values;
    if (const int done = ParseAndRead(self, arguments, "the pooled table", &output, &participants, {format}, &values);
        done >= 0)
        return done;
    const QString chosen = values.front().toLower();
    if (!chosen.isEmpty() && chosen != QLatin1String("csv") && chosen != QLatin1String("xlsx"))
        return BadArguments("--format is csv or xlsx, not " + values.front().toStdString(), self.name);
    const bool workbook = chosen.isEmpty()
                              ? QString::fromStdString(output).endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)
                              : chosen == QLatin1String("xlsx");
    if (!workbook) return WriteOutput(output, PooledCsv(participants));
    std::string error;
    const std::string bytes = PooledWorkbook(participants, &error);
    if (bytes.empty()) {
        Say(error);
        Say(output + " not written");
        return kExitRefused;
    }
    return WriteOutput(output, bytes);
}

int Report(const Subcommand& self, const QStringList& arguments) {
    const QCommandLineOption figures(QStringLiteral("figures"),
                                     QStringLiteral("Also write every plot to DIR as SVG and PNG (300 dpi, 85 mm "
                                                    "wide) and every table as CSV; DIR is made if needed and files "
                                                    "of the same names are replaced."),
                                     QStringLiteral("DIR"));
    std::string output;
    std::vector<ParticipantResults> participants;
    QStringList values;
    if (const int done = ParseAndRead(self, arguments, "the report page", &output, &participants, {figures}, &values);
        done >= 0)
        return done;
    const QString folder = values.front();
    ReportFigures files;
    // The page links the files relative to its own folder, so that the two can move together.
    if (!folder.isEmpty())
        files.link = Local(QFileInfo(QString::fromStdString(output))
                               .absoluteDir()
                               .relativeFilePath(QFileInfo(folder).absoluteFilePath()));
    std::string html, error;
    if (!ReportHtml(participants, &html, &error, folder.isEmpty() ? nullptr : &files)) {
        Say(error);
        Say(output + " not written");
        return kExitRefused;
    }
    if (!folder.isEmpty()) {
        if (!QDir().mkpath(folder)) {
            Say("cannot make the folder " + Local(folder) + "; " + output + " not written");
            return kExitRefused;
        }
        for (const auto& [name, bytes] : files.files)  // names of our own, never from the input
            if (const int status = WriteOutput(Local(folder + "/" + QString::fromStdString(name)), bytes);
                status != kExitDone)
                return status;
    }
    return WriteOutput(output, html);
}
