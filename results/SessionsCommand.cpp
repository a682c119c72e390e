/*
 * Turns a command line into a call of one subcommand and holds the help texts. A single table,
 * kSubcommands, drives the command list in the help, the choice of application object and the
 * dispatch. SessionsCommandDrawsPlots reads the raw arguments, since its answer is needed before a
 * Qt application exists. RunSessionsCommand comes after that: it parses only what stands before
 * the command's name and hands the rest on for the subcommand to parse itself. Its return value is
 * the exit status.
 */
#include "results/SessionsCommand.h"

#include "results/CommandSupport.h"
#include "store/StoreMessages.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <string>

namespace {

// Part of the pool command's help, which continues directly with kInputs, so this text has to end
// in a line break. A change to the table's columns or to the meaning of an answer has to be made
// here too.
const char kPoolColumns[] =
    "  participant    the participant code (a protocol file's name without .xls)\n"
    "  session        the session id (for a protocol file: protocol- and 16 hex digits of its\n"
    "                 SHA-256, so equal files have equal ids, imported or not)\n"
    "  source         session (recorded by the study) or protocol (a protocol file, imported or not)\n"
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
    "  date           the day of the study, 2011-05-17\n"
    "  booth          the host name the session started on; empty for a protocol file\n"
    "  order_index    the answered trial's place in the session's order, from 0; empty for a\n"
    "                 protocol file\n"
    "With -o NAME.xlsx (or --format xlsx) the same table is a workbook instead: numbers as number\n"
    "cells, which a spreadsheet reads under any locale, and a second sheet \"summary\" with per cell\n"
    "n, mean, SD, SE, the mean's 95% confidence interval (t-based) and the refusals.\n";

// Shared by the descriptions of pool and report, so the wording has to hold for both. It ends
// without a line break, being the last piece of each.
const char kInputs[] =
    "It reads the protocol files named, and the session stores given with --store (a file or a\n"
    "server, postgresql://HOST/DATABASE); with no protocol file named, the default store. From a\n"
    "store it takes the finished and the imported sessions, every session with --all, those in\n"
    "the states --state names, or those --session names. A participant found twice (the same\n"
    "protocol, or the same session in a booth's store and the lab's server) is taken once.\n"
    "Protocol files are read strictly: a damaged file is refused with its line and what was\n"
    "expected, and then nothing is written.";

// Joined at start-up, so it is a std::string and not a literal. The table below keeps a bare
// pointer into it: the string must be defined above kSubcommands, as objects in one source file
// are initialised from top to bottom, and must stay unchanged afterwards.
const std::string kPoolDescription =
    std::string(
        "Pools the results of every participant into one tidy table: CSV, UTF-8, comma-separated, full\n"
        "stops, a header row, one row per participant and cell (64 per participant), with the columns\n") +
    kPoolColumns + kInputs;

// Held to the same rule as kPoolDescription: defined before the table that points into it, and
// never modified.
const std::string kReportDescription =
    std::string(
        "Writes a self-contained HTML page (no script, nothing fetched) with every width's mean pitch\n"
        "shift on one axis (+- the 95% confidence interval), against carrier frequency and against\n"
        "the carrier cycles within sigma; for each envelope width, on one shared shift axis, the\n"
        "pitch shift against carrier frequency (mean +- standard error and every participant's\n"
        "points, or a box per cell from 20 matches on); the share of refusals against the carrier\n"
        "cycles within sigma; the spread of the hearing limits; one 8 x 8 map per participant;\n"
        "and a data-quality table (device, sound server, calibration, underruns, breaks, gaps,\n"
        "resumes, response times). Each plot's numbers stand in a table beside it. One protocol\n"
        "file, or --session ID, gives the same page for one participant.\n"
        "With --figures DIR every plot is also written there as SVG and as PNG at 300 dpi, sized for\n"
        "an 85 mm journal column, and every table as CSV beside it; the page links each table's CSV.\n") +
    kInputs;

// Each row gives the name typed, whether the command draws plots, the one-line summary for the
// command list, the full help and the function to run. The rows' order is the order of the list in
// the help. A command that draws must carry true here, or it would run on a QCoreApplication,
// without the GUI side of Qt. The names are also written out in RunSessionsCommand's help for its
// positional argument.
const Subcommand kSubcommands[] = {
    {"list", false, "Lists the sessions of a store.",
     "Lists every session of the store, one line each, tab-separated under a header: its id, the\n"
     "participant code, when it started (local time; an imported protocol's date), its state\n"
     "(finished, unfinished, abandoned, or imported from a protocol file), the cells answered, and\n"
     "the protocol saved last (an imported one's file), or none.",
     List},
    {"export", false, "Writes a session's companion files.",
     "Writes the files saved beside a protocol for any session the study recorded, unfinished ones\n"
     "too, into the folder DIR: PARTICIPANT_ID.trials.csv (one row per cell), PARTICIPANT_ID.session.json\n"
     "(the session's facts, sweeps and saves) and PARTICIPANT_ID.xlsx (a workbook: the protocol as the\n"
     "session stands, the trials and the facts), where PARTICIPANT is the participant code (characters\n"
     "a file name cannot hold become _) and ID the session's id. --format xls writes the protocol\n"
     "itself, PARTICIPANT_ID.xls: the bytes the program saves for the session as it stands, dated the\n"
     "day it ended (for a study whose program ended before its save). Files of those names are\n"
     "replaced. Each file written is printed. An imported protocol holds no events and has no such files.",
     Export},
    {"import", false, "Takes protocol files into a store.",
     "Takes protocol files (the fixed 32-line .xls of this program or of the older Windows one) into\n"
     "the store as sessions of their own, in the state imported: the hearing limits, the stimulus\n"
     "grid and every cell as the file holds them, the participant code from the file's name. A file\n"
     "is stored once, known by the SHA-256 of its bytes: importing it again stores nothing. Every\n"
     "file is read strictly and checked before any is stored: a damaged file is refused with its line\n"
     "and what was expected, and then none of the files is stored. Each file is stored in one\n"
     "transaction, the store made when it does not exist.",
     Import},
    {"pool", false, "Pools every participant's cells into one table.", kPoolDescription.c_str(), Pool},
    {"report", true, "Writes a self-contained HTML report with plots.", kReportDescription.c_str(), Report},
    {"push", false, "Copies sessions to a lab's PostgreSQL server.",
     "Copies sessions of the store (finished and imported ones unless --all, --state or ids say\n"
     "otherwise) to the PostgreSQL server postgresql://[USER@]HOST[:PORT]/DATABASE, which gets the\n"
     "store's tables when it has none. HOST may be a socket folder (%2Fvar%2Frun%2Fpostgresql, or\n"
     "?host=/var/run/postgresql). The password comes from PGPASSWORD or a pgpass file (~/.pgpass),\n"
     "never from the command line: a URL holding one is refused. Each session goes in one\n"
     "transaction, so that an interrupted push leaves no half session; one the server holds already\n"
     "is not stored again (one it holds in an older state is replaced). The store records what went\n"
     "where, so that the program can send the rest later.",
     Push},
};

std::string Overview() {
    std::string text =
        "Results across participants, from protocol files, session stores and a lab's server.\n"
        "The default store is " +
        DefaultStorePath() + ".\n\nCommands:\n";
    // Names are padded to a column of 10: \"list\" gets 6 spaces. A name may have at most 10
    // characters, since the subtraction is unsigned and would wrap round to a huge count.
    for (const Subcommand& c : kSubcommands)
        text += "  " + std::string(c.name) + std::string(10 - std::string(c.name).size(), ' ') + c.summary + "\n";
    text += "\n'" + std::string(kProgram) +
            " COMMAND --help' describes a command.\nExit status: 0 done, 1 an input refused or the output not "
            "written, 2 bad arguments.";
    return text;
}

}  // namespace

// The first word after the program's name that does not start with a dash decides: \"report
// --help\" gives true, \"list report\" gives false.
bool SessionsCommandDrawsPlots(const QStringList& arguments) {
    for (const QString& argument : arguments.mid(1)) {
        if (argument.startsWith(QLatin1Char('-'))) continue;
        for (const Subcommand& c : kSubcommands)
            if (argument == QLatin1String(c.name)) return c.drawsPlots;
        // An unknown command needs no plots either; RunSessionsCommand is the one to report it.
        return false;
    }
    // Only options, or nothing at all, as in a plain --help: text output needs no GUI application.
    return false;
}

// Options before the command's name belong to the program, those after it to the command: \"--help
// pool\" prints the list of commands, \"pool --help\" reaches the pool command.
int RunSessionsCommand(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromStdString(Overview()));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("list, export, import, pool, report or push"),
                                 QStringLiteral("COMMAND [ARGUMENTS...]"));
    // Everything after the command's name is the command's own.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // parse() only reports a fault, where QCommandLineParser's process() would end the program
    // itself; this way the exit status stays the one the help promises.
    if (!parser.parse(arguments)) return BadArguments(parser.errorText().toStdString(), nullptr);
    // Version and help are answered before the check for a command, so both work without one. With
    // both given, the version wins.
    if (parser.isSet(version)) {
        // The version is the one set on the application, so the caller has to set it before this
        // runs.
        std::printf("%s %s\n", kProgram, qUtf8Printable(QCoreApplication::applicationVersion()));
        return kExitDone;
    }
    if (parser.isSet(help)) {
        std::fputs(qUtf8Printable(parser.helpText()), stdout);
        return kExitDone;
    }
    const QStringList rest = parser.positionalArguments();
    if (rest.isEmpty()) return BadArguments("no command given", nullptr);
    // The program's name is put in front again because the subcommand's own parser skips its first
    // argument. For \"list --store X\" the command receives the program's name, list, --store and
    // X, and so finds its own name as its first positional argument.
    for (const Subcommand& c : kSubcommands)
        if (rest.front() == QLatin1String(c.name)) return c.run(c, QStringList{arguments.front()} + rest);
    return BadArguments("unknown command '" + rest.front().toStdString() + "'", nullptr);
}
