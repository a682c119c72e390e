// Start-up: the command line, the sound layer and the session store, then the application
// object runs.
#include "app/ResearcherSettings.h"
#include "app/SessionOptions.h"
#include "app/SessionPushing.h"
#include "app/SessionStartup.h"
#include "app/SonivexApp.h"
#include "app/StudyLanguage.h"
#include "platform/files/CoreDumps.h"
#include "platform/wave/AudioOptions.h"
#include "platform/wave/WavRecorder.h"
#include "platform/window/GuiStart.h"
#include "record/RandomSource.h"
#include "record/StudyEnvironment.h"
#include "record/TerminalText.h"
#include "store/SessionPusher.h"
#include "store/SessionRecorder.h"
#include "study/StudySession.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

CSonivexApp theApp;

const QCommandLineOption kSeedOption(QStringList{"seed"},
                                     "Seeds the random order of sweeps and trials with N instead of the "
                                     "seconds of the local time, so that an order can be reproduced.",
                                     "N");

// --seed must be a whole number; anything else is an error rather than a silent default.
bool ReadSeedOption(const QCommandLineParser& parser, std::optional<int>& seed) {
    if (!parser.isSet(kSeedOption)) return true;
    bool ok = false;
    const int value = parser.value(kSeedOption).toInt(&ok);
    if (!ok) {
        std::fprintf(stderr, "sonivex: --seed needs a whole number, not \"%s\"\n",
                     EscapeControls(parser.value(kSeedOption).toStdString()).c_str());
        return false;
    }
    seed = value;
    return true;
}

// The seed and the session's options, checked alike with or without a display; a bad one is
// said on stderr and leaves none.
std::optional<SessionOptions> ReadStudyOptions(const QCommandLineParser& parser, std::optional<int>& seed) {
    if (!ReadSeedOption(parser, seed)) return std::nullopt;
    std::string error;
    if (!ReadStudyLanguage(parser, &error)) {
        std::fprintf(stderr, "sonivex: %s\n", error.c_str());
        return std::nullopt;
    }
    std::optional<SessionOptions> options = ReadSessionOptions(parser, &error);
    if (!options) std::fprintf(stderr, "sonivex: %s\n", EscapeControls(error).c_str());
    return options;
}

// Needs no application object: the options are known before the window system is reached.
void AddOptions(QCommandLineParser& parser) {
    parser.addHelpOption();
    parser.addVersionOption();
    AddAudioOptions(parser);
    parser.addOption(kSeedOption);
    AddResearcherOptions(parser);
    AddSessionOptions(parser);
    AddLanguageOption(parser);
    parser.addPositionalArgument("file", "A document to open; it names the study and is not read.", "[file]");
}

// Without a display the options are checked all the same, so that their own errors come first,
// with the statuses they have when a display is there; then one line says what is missing.
int NoDisplayStatus(QCommandLineParser& parser, const std::string& reason, int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                     qPrintable(parser.errorText()));
        return 1;
    }
    std::optional<int> seed;
    if (!ReadStudyOptions(parser, seed)) return 2;
    std::fprintf(stderr, "sonivex: no display to show the window on (%s)\n", reason.c_str());
    return 1;
}

// Help, the version and the device list need no display: they must work without one.
bool NeedsNoWindow(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-h" || argument == "--help" || argument == "-?" || argument == "--help-all" ||
            argument == "-v" || argument == "--version" || argument == "--list-audio-devices") {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (PasswordInEnvironment()) KeepOutOfCoreDumps();  // the server's password is in our memory
    QCoreApplication::setApplicationName("Sonivex");
    QCoreApplication::setApplicationVersion("1.0");
    QCommandLineParser parser;
    AddOptions(parser);

    std::unique_ptr<QCoreApplication> application;
    if (NeedsNoWindow(argc, argv)) {
        application = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        application = StartGuiApplication(argc, argv, [&parser](const std::string& reason, int left, char** args) {
            return NoDisplayStatus(parser, reason, left, args);
        });
    }
    parser.setApplicationDescription(QString::fromStdString(
        "Sonivex: a listening study on the perceived pitch of Gaussian tone pips.\n\nThe researcher's name and "
        "address come from " +
        ResearcherSettingsPath() + " (keys researcher/name_dative and researcher/address) unless given here. " +
        SessionSettingsHelp() +
        "\n\nEvery study is recorded in the session store as it happens. At start, an unfinished session is "
        "offered for continuing; the protocol NAME.xls is saved with NAME.trials.csv, NAME.session.json and "
        "NAME.xlsx beside it."));
    parser.process(*application);
    if (std::optional<int> status = ApplyAudioOptions(parser)) return *status;

    LcgRandom random;
    StudyEnvironment& environment = TheStudyEnvironment();
    environment.random = &random;
    environment.researcher = LoadResearcherContact(parser);
    const std::optional<SessionOptions> sessionOptions = ReadStudyOptions(parser, environment.seed);
    if (!sessionOptions) {
        ShutdownAudio();
        return 2;
    }
    // Before any box or window: everything the participant sees is in the study's language.
    if (std::string problem; !InstallStudyLanguage(*ReadStudyLanguage(parser, nullptr), &problem)) {
        std::fprintf(stderr, "sonivex: %s\n", problem.c_str());
    }

    // Lives for the whole run; its end writes what is still queued.
    SessionRecorder recorder(SqliteFile(sessionOptions->storePath));
    StudySession& session = TheStudySession();
    session.recorder = &recorder;
    session.programVersion = QCoreApplication::applicationVersion().toStdString();
    session.participant = sessionOptions->participant;
    TellUnsavedSession(recorder, sessionOptions->resumeMaxAgeMs);
    if (!sessionOptions->resumeId.empty()) {
        const std::string error = TakeUpStoredSession(recorder, sessionOptions->resumeId);
        if (!error.empty()) {
            std::fprintf(stderr, "sonivex: %s\n", EscapeControls(error).c_str());
            ShutdownAudio();
            return 2;
        }
    }
    // Destroyed before the recorder, whose writes it waits for.
    const std::unique_ptr<SessionPusher> pusher = StartPushing(recorder, sessionOptions->pushTo);
    session.pusher = pusher.get();
    theApp.OfferUnfinishedSessions(sessionOptions->askToResume ? std::optional(sessionOptions->resumeMaxAgeMs)
                                                               : std::nullopt);

    theApp.SetCommandLineArguments(parser.positionalArguments());
    int status = theApp.Run();
    ShutdownAudio();
    session.recorder = nullptr;
    session.pusher = nullptr;
    // The recording proves what was played: one that ended early fails the run.
    if (status == 0 && !WavRecorderFailure().empty()) status = 1;
    // A write the disk never confirmed (a failing or full disk) may be missing from the store:
    // said here, after the box, and the run fails.
    recorder.Flush();
    if (const size_t unconfirmed = recorder.Unconfirmed()) {
        std::fprintf(stderr,
                     "sonivex: %zu writes to the session store %s were never confirmed by the disk; the "
                     "store may not hold them (the files saved beside the protocol do)\n",
                     unconfirmed, recorder.Path().c_str());
        status = 1;
    }
    if (pusher && !FinishPushing(*pusher)) {
        // A server that is slow to answer does not hold up the close: the round is dropped with
        // the process (the server rolls back its transaction) once the store has every write.
        recorder.Flush();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
