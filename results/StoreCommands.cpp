// list, export, import and push: the session store's own subcommands.
#include "results/CommandSupport.h"
#include "results/ProtocolReader.h"
#include "results/StoreResults.h"

#include "platform/files/File.h"

#include "protocol/ProtocolText.h"
#include "record/RandomSource.h"
#include "record/TerminalText.h"
#include "store/CompanionFiles.h"
#include "store/SessionEvents.h"
#include "store/SessionProtocol.h"
#include "store/SessionPush.h"
#include "store/StoreLocation.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

// A field of the tab-separated list: no tab or line break inside, no other control character
// raw on the terminal.
std::string ListField(std::string text) {
    // Tabs and line breaks become spaces before the escaping, so that one session stays on one
    // line with its columns in place, whatever the stored text holds.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return EscapeControls(text);
}

// An imported protocol carries only a day, so the column shows a date alone for it, and the local
// time to the minute for a recorded session.
std::string StartText(const SessionSummary& s) {
    if (s.state == SessionState::Imported) return IsoDay(s.protocolDate);
    return QDateTime::fromMSecsSinceEpoch(s.startedAtMs).toLocalTime().toString("yyyy-MM-ddTHH:mm").toStdString();
}

// Text from the store made safe for a file name on any disk a lab uses, at most `longest` bytes:
// no separator, no control character, no leading dot (so never "." or "..").
std::string FileNamePart(const std::string& text, size_t longest) {
    // Bytes are replaced one for one, so the length changes only in the cut below. Bytes from 0x80
    // up pass unchanged, which keeps UTF-8 letters whole.
    std::string part;
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte would be negative and count as less than 0x20; the
        // cast prevents that.
        const unsigned char u = static_cast<unsigned char>(c);
        part += u < 0x20 || u == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr ? '_' : c;
    }
    if (part.size() > longest) {
        // The cut moves back while the first byte to be dropped is a UTF-8 continuation byte
        // (10xxxxxx). With longest = 100 and a two-byte letter at 99 and 100, it moves to 99 and
        // the letter goes as a whole.
        size_t cut = longest;
        while (cut > 0 && (static_cast<unsigned char>(part[cut]) & 0xC0) == 0x80) --cut;
        part.resize(cut);
    }
    if (!part.empty() && part.front() == '.') part.front() = '_';
    return part;
}

// The start of the companion files' names: the participant code and the session id, which keeps
// every session's files apart. Both come from the store: the loader refuses an id the program
// never writes, and the name is made safe here as well, so that no file lands outside the folder.
std::string FileStem(const SessionSummary& s) {
    const std::string code = FileNamePart(s.participant, 100);  // bytes: the whole name stays within 255
    const std::string id = FileNamePart(s.id, 64);
    // Without a participant code the id stands alone, so the name does not begin with a bare
    // underscore.
    return code.empty() ? id : code + "_" + id;
}

// One kind of file that export can write: the word given to --format and the ending added to the
// file stem.
struct Format {
    const char* name;
    const char* suffix;
};
// The protocol itself (xls) only when asked for: without --format, the three files saved beside it.
constexpr Format kProtocol = {"xls", ".xls"};
// The order here is the order of writing when no --format is given. Export keeps pointers into
// this array and tells duplicates by address; kProtocol is copied into it, so the protocol's entry
// has to be recognised by name.
constexpr Format kFormats[] = {{"csv", kTrialsSuffix}, {"json", kSessionSuffix}, {"xlsx", kWorkbookSuffix}, kProtocol};

// Writes one session's files in the formats chosen. The log is loaded once for all of them, and a
// format that fails does not stop the next; the result is true only if each file was written.
bool ExportSession(SessionStore& store, const SessionSummary& s, const std::vector<const Format*>& formats,
                   const std::string& folder) {
    const std::optional<SessionLog> log = store.LoadSession(s.id);
    if (!log) {
        Say("session " + s.id + " cannot be read: " + store.Reason());
        return false;
    }
    bool ok = true;
    for (const Format* format : formats) {
        std::string bytes, error;
        bool lossy = false;
        // Chosen by name, with the protocol as the last branch: a new entry in kFormats needs a
        // branch of its own here, or it would be written with the protocol's bytes under its own
        // suffix.
        if (std::strcmp(format->name, "csv") == 0)
            bytes = TrialsCsv(*log);
        else if (std::strcmp(format->name, "json") == 0)
            bytes = SessionJson(*log);
        else if (std::strcmp(format->name, "xlsx") == 0)
            bytes = SessionWorkbook(*log, SessionProtocolText(*log), &error);
        else
            bytes = ToWindows1251(SessionProtocolText(*log), &lossy);  // the bytes a save writes
        std::string path = folder + "/";
        path += FileStem(s) + format->suffix;
        // Empty output counts as a failure, and no file is written for it. Only the workbook fills
        // in error, so for the other formats the message ends without a reason.
        if (bytes.empty()) {
            std::string problem = "cannot make " + path;
            problem += ": " + error;
            Say(problem);
            ok = false;
        } else if (WriteOutput(path, bytes, /*syncNow=*/false) != kExitDone) {
            ok = false;
        } else {
            // Only the printed form is escaped; the file itself was written under the path as it
            // is.
            std::printf("%s\n", EscapeControls(path).c_str());
        }
    }
    return ok;
}

// A protocol file read and checked, waiting to be stored.
struct Checked {
    ParticipantResults results;
    std::string sha256;
};

}  // namespace

int List(const Subcommand& self, const QStringList& arguments) {
    QCommandLineParser parser;
    DescribeSubcommand(self, &parser);
    const QCommandLineOption store = StoreOption(false);
    parser.addOption(store);
    // A status of 0 or more ends the command with that exit status; a negative one means go on.
    // OpenStore below follows the same convention.
    if (const int done = ParseSubcommand(self, arguments, &parser); done >= 0) return done;
    // The first positional argument is the command's own name, so one is the normal count.
    if (parser.positionalArguments().size() > 1) return BadArguments("list takes no arguments", self.name);
    OpenedStore opened;
    if (const int failed = OpenStore(parser.value(store), StoreUse::Read, &opened); failed >= 0) return failed;
    std::vector<SessionSummary> sessions;
    if (!ListAll(opened, &sessions)) return kExitRefused;
    std::printf("id\tparticipant\tstarted\tstate\tanswers\tprotocol\n");
    for (const SessionSummary& s : sessions) {
        std::printf("%s\t%s\t%s\t%s\t%d\t%s\n", ListField(s.id).c_str(), ListField(s.participant).c_str(),
                    StartText(s).c_str(), StateName(s.state), s.answers,
                    s.protocolPath.empty() ? "none" : ListField(s.protocolPath).c_str());
    }
    return kExitDone;
}

// The arguments are checked in full before the store is opened, and the sessions are chosen before
// the folder is made, so a mistyped name or format leaves nothing on the disk.
int Export(const Subcommand& self, const QStringList& arguments) {
    QCommandLineParser parser;
    DescribeSubcommand(self, &parser);
    const QCommandLineOption store = StoreOption(false);
    const QCommandLineOption all(QStringLiteral("all"), QStringLiteral("Every session the study recorded."));
    const QCommandLineOption format(
        QStringLiteral("format"),
        QStringLiteral("csv, xlsx, json or xls (the protocol itself): the files of this kind "
                       "alone (give it again for two); csv, xlsx and json when not given."),
        QStringLiteral("FORMAT"));
    const QCommandLineOption output = OutputOption("the files", "DIR", "files of the same names in it are replaced");
    parser.addOptions({store, all, format, output});
    parser.addPositionalArgument(QStringLiteral("ids"), QStringLiteral("Sessions, by id or the start of one."),
                                 QStringLiteral("[ID...]"));
    if (const int done = ParseSubcommand(self, arguments, &parser); done >= 0) return done;
    const QStringList names = parser.positionalArguments().mid(1);
    // Equal when neither or both are given: no names without --all is true == true, names with
    // --all is false == false. Exactly one of the two passes.
    if (names.isEmpty() == !parser.isSet(all))
        return BadArguments("name the sessions or give --all, not both", self.name);
    std::vector<const Format*> formats;
    // The option may be repeated, hold a comma-separated list, or both: \"--format csv,json
    // --format csv\" gives csv and json, each written once, in the order first named.
    for (const QString& value : parser.values(format)) {
        for (const QString& name : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const auto found = std::find_if(std::begin(kFormats), std::end(kFormats),
                                            [&](const Format& f) { return name == QLatin1String(f.name); });
            if (found == std::end(kFormats))
                return BadArguments("unknown format '" + name.toStdString() + "': csv, xlsx, json or xls", self.name);
            if (std::find(formats.begin(), formats.end(), &*found) == formats.end()) formats.push_back(&*found);
        }
    }
    // Also reached when --format held nothing but commas, since empty parts are skipped.
    if (formats.empty())
        for (const Format& f : kFormats)
            if (std::strcmp(f.name, kProtocol.name) != 0) formats.push_back(&f);
    const QString folder = parser.value(output);
    if (folder.isEmpty()) return BadArguments("no folder given (-o DIR)", self.name);

    OpenedStore opened;
    if (const int failed = OpenStore(parser.value(store), StoreUse::Read, &opened); failed >= 0) return failed;
    std::vector<SessionSummary> sessions;
    if (!ListAll(opened, &sessions)) return kExitRefused;
    // These point into sessions, which must not grow or be reordered from here on.
    std::vector<const SessionSummary*> chosen;
    bool ok = true;
    // A name that cannot be resolved ends the command before anything is written. A named import
    // is only passed over: the other sessions are still exported, but the exit status tells that
    // not everything asked for was done.
    for (const QString& name : names) {
        const SessionSummary* s = ResolveSession(sessions, name.toStdString(), opened.name);
        if (s == nullptr) return kExitRefused;
        if (s->state == SessionState::Imported) {
            Say("session " + s->id + " is the protocol file " + s->protocolPath +
                " imported: the store holds its results, no events to export");
            ok = false;
            continue;
        }
        chosen.push_back(s);
    }
    // With --all, imported sessions are counted and mentioned but do not change the exit status,
    // as nobody asked for them by name.
    int imported = 0;
    if (parser.isSet(all)) {
        for (const SessionSummary& s : sessions) {
            if (s.state == SessionState::Imported)
                ++imported;
            else
                chosen.push_back(&s);
        }
    }
    if (imported > 0)
        Say(std::to_string(imported) + " imported protocols left out: the store holds their results, no events");
    // mkpath makes missing parent folders as well and succeeds when the folder is already there.
    if (!QDir().mkpath(folder)) {
        Say("cannot make the folder " + Local(folder));
        return kExitRefused;
    }
    // The call stands to the left of &&, so each session is exported even after an earlier one
    // failed; the other way round, the first failure would skip the rest.
    for (const SessionSummary* s : chosen) ok = ExportSession(*opened.store, *s, formats, Local(folder)) && ok;
    // Two syncs for each of 60,000 files took most of an export of 20,001 sessions: one for all.
    if (std::string error; !SyncFileSystem(Local(folder), &error)) {
        Say("the files written may not be on the disk: " + error);
        return kExitRefused;
    }
    return ok ? kExitDone : kExitRefused;
}

// Works in three stages: read and check each file, store the good ones, then sync once. Nothing
// touches the store before the first stage has passed for the whole batch.
int Import(const Subcommand& self, const QStringList& arguments) {
    QCommandLineParser parser;
    DescribeSubcommand(self, &parser);
    const QCommandLineOption store = StoreOption(false);
    parser.addOption(store);
    parser.addPositionalArgument(QStringLiteral("files"),
                                 QStringLiteral("Protocol files (.xls) of this program or the older Windows one."),
                                 QStringLiteral("FILE.xls..."));
    if (const int done = ParseSubcommand(self, arguments, &parser); done >= 0) return done;
    const QStringList files = parser.positionalArguments().mid(1);
    if (files.isEmpty()) return BadArguments("no protocol file given", self.name);

    // Every file is read and checked before any is stored: a batch with a damaged file stores
    // nothing, so that the store never holds part of a batch that looks like the whole of it.
    std::vector<Checked> checked;
    checked.reserve(static_cast<size_t>(files.size()));
    std::map<std::string, std::string> seen;  // SHA-256 -> the file it came from
    // Reading goes on after a refused file, so that one run names all the damaged ones.
    int refused = 0;
    for (const QString& file : files) {
        const std::string path = Local(file);
        Checked c;
        ProtocolFault fault;
        if (!ReadProtocolFile(path, &c.results, &fault, &c.sha256)) {
            Say(ProtocolFaultText(path, fault));
            ++refused;
            continue;
        }
        // emplace leaves an existing entry alone and returns it, so earlier names the first file
        // with these bytes. A copy under another name is noted and skipped, without counting as
        // refused.
        const auto [earlier, added] = seen.emplace(c.sha256, path);
        if (!added) {
            Say(path + ": the same protocol as " + earlier->second + ", taken once");
            continue;
        }
        // The absolute path keeps its meaning when a later command runs from another folder.
        c.results.origin = Local(QFileInfo(file).absoluteFilePath());
        checked.push_back(std::move(c));
    }
    if (refused > 0) {
        Say("nothing imported: " + std::to_string(refused) + " of " + std::to_string(files.size()) +
            " files refused; correct them or leave them out, and import again");
        return kExitRefused;
    }

    // Opened only now because StoreUse::Create may make the store: a refused batch does not leave
    // a new, empty one behind.
    OpenedStore opened;
    if (const int failed = OpenStore(parser.value(store), StoreUse::Create, &opened); failed >= 0) return failed;
    int stored = 0, already = 0;
    // Taken once, so that the whole batch carries the same import time.
    const int64_t now = UtcNowMs();
    for (const Checked& c : checked) {
        std::string existing;
        // Each file in a transaction of its own, synced to the disk all at once at the end.
        switch (opened.store->WriteImported(ImportedOf(c.results, c.sha256, now), /*durable=*/false, &existing)) {
            // A file the store already holds is no error: importing a folder again stores just the
            // new files and still ends with status 0.
            case WriteOutcome::Unchanged:
                Say(c.results.origin + ": in the store already as session " + existing + ", stored once");
                ++already;
                break;
            // Stops at the first failure. The files before it were stored in transactions of their
            // own and stay, which is why the message gives their number.
            case WriteOutcome::Failed:
                Say(c.results.origin + ": not stored: " + opened.store->Reason());
                Say(std::to_string(stored) + " files stored before it; the rest not");
                return kExitRefused;
            default: ++stored;
        }
    }
    // The writes above were not durable, so success may be reported only after this sync.
    if (!opened.store->Sync()) {
        Say("the files stored may not be on the disk yet: " + opened.store->Reason());
        return kExitRefused;
    }
    std::printf("%d protocols imported into %s, %d there already\n", stored, EscapeControls(opened.name).c_str(),
                already);
    return kExitDone;
}

// Chooses the sessions from the local store first and opens the server only afterwards, so a wrong
// name or option is reported without a connection being made.
int Push(const Subcommand& self, const QStringList& arguments) {
    QCommandLineParser parser;
    DescribeSubcommand(self, &parser);
    const QCommandLineOption store = StoreOption(false);
    const QCommandLineOption all = AllOption(), state = StateOption();
    parser.addOptions({store, all, state});
    parser.addPositionalArgument(QStringLiteral("server"), QStringLiteral("The server: postgresql://HOST/DATABASE."),
                                 QStringLiteral("postgresql://HOST/DATABASE"));
    parser.addPositionalArgument(QStringLiteral("ids"), QStringLiteral("Sessions, by id or the start of one."),
                                 QStringLiteral("[ID...]"));
    if (const int done = ParseSubcommand(self, arguments, &parser); done >= 0) return done;
    const QStringList positional = parser.positionalArguments().mid(1);
    if (positional.isEmpty()) return BadArguments("no server given: postgresql://HOST/DATABASE", self.name);
    std::string error;
    const std::string url = Local(positional.front());
    if (!IsServerUrl(url)) return BadArguments("push takes a server URL, postgresql://HOST/DATABASE", self.name);
    std::optional<StoreConnection> server = ServerConnection(url, &error);
    if (!server) return BadArguments(error, self.name);
    const QStringList names = positional.mid(1);
    // Each way of choosing counts as 1, and more than 1 is refused: --all together with an id
    // gives 2. None at all is allowed and leaves the choice to ChosenStates.
    if (int given = int(parser.isSet(all)) + int(parser.isSet(state)) + int(!names.isEmpty()); given > 1)
        return BadArguments("name the sessions, or give --all or --state: one of them", self.name);
    std::vector<SessionState> states;
    if (!ChosenStates(parser, &states, &error)) return BadArguments(error, self.name);

    // Opened for update, not just for reading, because the store records which sessions went to
    // which server.
    OpenedStore local;
    if (const int failed = OpenStore(parser.value(store), StoreUse::Update, &local); failed >= 0) return failed;
    std::vector<SessionSummary> sessions;
    if (!ListAll(local, &sessions)) return kExitRefused;
    std::vector<std::string> ids;
    for (const QString& name : names) {
        const SessionSummary* s = ResolveSession(sessions, name.toStdString(), local.name);
        if (s == nullptr) return kExitRefused;
        ids.push_back(s->id);
    }
    // The states matter only when no session is named; a named one is pushed whatever its state.
    if (names.isEmpty())
        for (const SessionSummary& s : sessions)
            if (std::find(states.begin(), states.end(), s.state) != states.end()) ids.push_back(s.id);

    OpenedStore target;
    if (const int failed = OpenStore(QString::fromStdString(url), StoreUse::Update, &target); failed >= 0)
        return failed;
    // The four counts add up to the number of sessions chosen, also when the connection is lost
    // halfway.
    int stored = 0, replaced = 0, unchanged = 0, failed = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        std::string problem;
        const WriteOutcome outcome =
            PushSession(*local.store, *target.store, target.name, ids[i], UtcNowMs(), &problem);
        switch (outcome) {
            case WriteOutcome::Stored: ++stored; break;
            case WriteOutcome::Replaced: ++replaced; break;
            case WriteOutcome::Unchanged: ++unchanged; break;
            case WriteOutcome::Failed: ++failed; break;
        }
        // A server gone fails every session after it: said once, with the reason, for the rest.
        if (outcome == WriteOutcome::Failed && !target.store->Connected()) {
            // The current session was already counted in the switch, so only those after it are
            // added. Losing the server at i = 3 of 10 adds 6 here, while the message counts the
            // current one too and says 7.
            failed += static_cast<int>(ids.size() - i - 1);
            const std::string reason = target.store->Reason();
            Say("lost the server " + target.name + ": " + (reason.empty() ? "the connection ended" : reason) + "; " +
                std::to_string(ids.size() - i) + " sessions not pushed");
            break;
        }
        // Reached while the server still answers: a session that fails for a reason of its own is
        // reported, and the next one is tried.
        if (!problem.empty()) Say(problem);
    }
    std::printf("%s: %d sessions stored, %d replaced by a newer state, %d there already, %d not pushed\n",
                EscapeControls(target.name).c_str(), stored, replaced, unchanged, failed);
    // Sessions the server held already count as done; a single one not pushed makes the exit
    // status 1.
    return failed == 0 ? kExitDone : kExitRefused;
}
