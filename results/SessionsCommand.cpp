#include "results/SessionsCommand.h"

#include "platform/files/File.h"
#include "results/PooledTable.h"
#include "results/ProtocolReader.h"
#include "results/ReportPage.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

const char kProgram[] = "sonivex-sessions";

struct Subcommand {
    const char* name;
    bool drawsPlots;
    const char* summary;
    const char* description;
    int (*run)(const Subcommand& self, const QStringList& arguments);
};

void Say(const std::string& line) { std::fprintf(stderr, "%s: %s\n", kProgram, line.c_str()); }

int BadArguments(const std::string& reason, const char* subcommand) {
    Say(reason);
    std::fprintf(stderr, "Try '%s%s%s --help'.\n", kProgram, subcommand ? " " : "", subcommand ? subcommand : "");
    return kExitBadArguments;
}

std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }

// What a subcommand reads. Today protocol files named on the command line; a store or a server
// adds its options here and its participants in LoadParticipants.
struct Inputs {
    QStringList files;
};

void AddInputOptions(QCommandLineParser* parser) {
    parser->addPositionalArgument(QStringLiteral("files"),
                                  QStringLiteral("Protocol files (.xls) of this program or the older Windows one."),
                                  QStringLiteral("FILE.xls..."));
}

bool TakeInputs(const QCommandLineParser& parser, Inputs* inputs, std::string* problem) {
    inputs->files = parser.positionalArguments().mid(1);  // the first is the subcommand's name
    if (inputs->files.isEmpty()) *problem = "no protocol file given";
    return !inputs->files.isEmpty();
}

// Reads every input; each refused file gets one line on stderr. A file whose bytes equal an earlier
// one's is the same protocol and is taken once.
int LoadParticipants(const Inputs& inputs, std::vector<ParticipantResults>* participants) {
    int refused = 0;
    std::map<std::string, std::string> seen;  // session id -> the file it came from
    for (const QString& file : inputs.files) {
        const std::string path = Local(file);
        ParticipantResults results;
        ProtocolFault fault;
        if (!ReadProtocolFile(path, &results, &fault)) {
            Say(ProtocolFaultText(path, fault));
            ++refused;
            continue;
        }
        const auto [earlier, added] = seen.emplace(results.sessionId, path);
        if (!added) {
            Say(path + ": the same protocol as " + earlier->second + ", taken once");
            continue;
        }
        participants->push_back(std::move(results));
    }
    return refused == 0 ? kExitDone : kExitRefused;
}

int WriteOutput(const std::string& path, const std::string& content) {
    std::string error;
    if (WriteFileReplacing(path, content, &error)) return kExitDone;
    Say("cannot write " + path + ": " + error);
    return kExitRefused;
}

QCommandLineOption OutputOption(const char* what) {
    return QCommandLineOption({QStringLiteral("o"), QStringLiteral("output")},
                              QStringLiteral("Write %1 to FILE (replaced if it exists).").arg(QLatin1String(what)),
                              QStringLiteral("FILE"));
}

void DescribeSubcommand(const Subcommand& self, QCommandLineParser* parser) {
    parser->setApplicationDescription(QString::fromUtf8(self.description));
    parser->addHelpOption();
    parser->addPositionalArgument(QString::fromUtf8(self.name), QString::fromUtf8(self.summary),
                                  QString::fromUtf8(self.name));
}

// Parses a subcommand's arguments and reads its inputs. Returns -1 to go on with *participants
// read and *output named, or the exit status when the command is done: help shown, bad arguments,
// or an input refused. Nothing is written when a file is refused: a pooled table or a report that
// silently left one out would be taken for the whole study.
int ParseAndRead(const Subcommand& self, const QStringList& arguments, const char* outputWhat, std::string* output,
                 std::vector<ParticipantResults>* participants) {
    QCommandLineParser parser;
    DescribeSubcommand(self, &parser);
    const QCommandLineOption outputOption = OutputOption(outputWhat);
    parser.addOption(outputOption);
    AddInputOptions(&parser);
    if (!parser.parse(arguments)) return BadArguments(parser.errorText().toStdString(), self.name);
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qUtf8Printable(parser.helpText()), stdout);
        return kExitDone;
    }
    Inputs inputs;
    std::string problem;
    if (!TakeInputs(parser, &inputs, &problem)) return BadArguments(problem, self.name);
    const QString out = parser.value(outputOption);
    if (out.isEmpty()) return BadArguments("no output file given (-o FILE)", self.name);
    if (const QString same = QFileInfo(out).canonicalFilePath(); !same.isEmpty())
        for (const QString& file : inputs.files)
            if (QFileInfo(file).canonicalFilePath() == same)
                return BadArguments(Local(out) + " is one of the protocol files read; it is not replaced", self.name);
    *output = Local(out);
    if (LoadParticipants(inputs, participants) == kExitDone) return -1;
    Say(*output + " not written: a file was refused");
    return kExitRefused;
}

int Pool(const Subcommand& self, const QStringList& arguments) {
    std::string output;
    std::vector<ParticipantResults> participants;
    if (const int done = ParseAndRead(self, arguments, "the pooled table", &output, &participants); done >= 0)
        return done;
    return WriteOutput(output, PooledCsv(participants));
}

int Report(const Subcommand& self, const QStringList& arguments) {
    std::string output;
    std::vector<ParticipantResults> participants;
    if (const int done = ParseAndRead(self, arguments, "the report page", &output, &participants); done >= 0)
        return done;
    std::string html, error;
    if (!ReportHtml(participants, &html, &error)) {
        Say(error);
        Say(output + " not written");
        return kExitRefused;
    }
    return WriteOutput(output, html);
}

const Subcommand kSubcommands[] = {
    {"pool", false, "Pools every participant's cells into one table.",
     "Pools the results of every participant into one tidy table: CSV, UTF-8, comma-separated, full\n"
     "stops, a header row, one row per participant and cell (64 per participant), with the columns\n"
     "  participant    the participant code (a protocol file's name without .xls)\n"
     "  session        the session id (for a protocol file: protocol- and 16 hex digits of its\n"
     "                 SHA-256, so equal files have equal ids)\n"
     "  source         session or protocol\n"
     "  carrier_hz     the carrier frequency\n"
     "  width_ms       the Gaussian envelope's standard deviation sigma, in ms\n"
     "  cycles         carrier periods within one sigma: carrier_hz x width_ms / 1000\n"
     "  answer         matched, refused, excluded or untested (a protocol file cannot tell refused\n"
     "                 from not yet answered: both read as refused, untested before the\n"
     "                 hearing-range test)\n"
     "  matched_hz     the matched frequency; empty unless matched\n"
     "  semitones      12 log2(matched_hz / carrier_hz); empty unless matched\n"
     "  response_ms    from the trial's first pip to the answer; empty where not known\n"
     "  low_limit_hz   the participant's mean lower hearing limit (0 before the range test)\n"
     "  high_limit_hz  the mean upper hearing limit\n"
     "The protocol files are read strictly: a damaged file is refused with its line and what was\n"
     "expected, and then nothing is written.",
     Pool},
    {"report", true, "Writes a self-contained HTML report with plots.",
     "Writes a self-contained HTML page (no script, nothing fetched) with, for each envelope width,\n"
     "the pitch shift against carrier frequency (mean +- standard error and every participant's\n"
     "points); the share of refusals against the carrier cycles within sigma; the spread of the\n"
     "hearing limits; one 8 x 8 map per participant; and a data-quality table. Each plot's numbers\n"
     "stand in a table beside it. One protocol file gives the same page for one participant. The\n"
     "protocol files are read strictly: a damaged file is refused with its line and what was\n"
     "expected, and then nothing is written.",
     Report},
};

std::string Overview() {
    std::string text = "Results across participants, from protocol files.\n\nCommands:\n";
    for (const Subcommand& c : kSubcommands) text += "  " + std::string(c.name) + std::string(10 - std::string(c.name).size(), ' ') + c.summary + "\n";
    text += "\n'" + std::string(kProgram) +
            " COMMAND --help' describes a command.\nExit status: 0 done, 1 an input refused or the output not "
            "written, 2 bad arguments.";
    return text;
}

}  // namespace

bool SessionsCommandDrawsPlots(const QStringList& arguments) {
    for (const QString& argument : arguments.mid(1)) {
        if (argument.startsWith(QLatin1Char('-'))) continue;
        for (const Subcommand& c : kSubcommands)
            if (argument == QLatin1String(c.name)) return c.drawsPlots;
        return false;
    }
    return false;
}

int RunSessionsCommand(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromStdString(Overview()));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("pool or report"),
                                 QStringLiteral("COMMAND [ARGUMENTS...]"));
    // Everything after the command's name is the command's own.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    if (!parser.parse(arguments)) return BadArguments(parser.errorText().toStdString(), nullptr);
    if (parser.isSet(version)) {
        std::printf("%s %s\n", kProgram, qUtf8Printable(QCoreApplication::applicationVersion()));
        return kExitDone;
    }
    if (parser.isSet(help)) {
        std::fputs(qUtf8Printable(parser.helpText()), stdout);
        return kExitDone;
    }
    const QStringList rest = parser.positionalArguments();
    if (rest.isEmpty()) return BadArguments("no command given", nullptr);
    for (const Subcommand& c : kSubcommands)
        if (rest.front() == QLatin1String(c.name)) return c.run(c, QStringList{arguments.front()} + rest);
    return BadArguments("unknown command '" + rest.front().toStdString() + "'", nullptr);
}
