// sonivex-calibrate: plays the calibration tone on the study's sound device until stopped, asks
// for the level a sound level meter on its coupler reads, and stores it for that device.
#include "app/calibrate/CalibrationTone.h"
#include "platform/wave/AudioOptions.h"
#include "platform/wave/SoundSettings.h"
#include "platform/wave/WaveOutPath.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kExitBadRequest = 2;

// %1 and %2 are the calibration file and the settings file, filled in by main.
const char kDescription[] =
    "Calibrates a sound device for the study. Plays a steady 1000 Hz sine at the pips' peak\n"
    "level (full scale, 32767) through the device the study would use, exactly as the study\n"
    "plays its stimuli, until Enter or Ctrl+C; then asks for the level the sound level meter\n"
    "reads with the earphone on its coupler, in dB SPL (a number from 0 to 160, e.g. 94.5).\n"
    "Set the volume as it will be in the study first: the calibration holds for that volume.\n"
    "\n"
    "The level is stored with today's date for the device, under its name, in\n"
    "%1\n"
    "(one entry per device; a new calibration of a device replaces its old one). Every study\n"
    "on that device records it, and with it the peak levels of the pips and of the matching\n"
    "tone; a study warns before it starts when they exceed the ceiling, [sound] ceiling_db_spl\n"
    "in %2 (default: 90 dB SPL).\n"
    "\n"
    "With --level DB nothing plays: DB, measured before, is stored for the device at once.\n"
    "Exit status: 0 when a level was stored, 1 when none was (an empty answer, the end of the\n"
    "input, or a device that fails), 2 for a bad option or level.";

const QCommandLineOption kLevelOption(QStringList{"level"},
                                      "Stores DB (dB SPL) for the device without playing the tone.", "DB");

// The event loop watches the read end, the signal handler writes to the other; both are open only
// from PlayUntilStopped on.
int g_stopPipe[2] = {-1, -1};

void OnInterrupt(int) {
    // A signal handler may call only async-signal-safe functions. write is one, Qt's event loop
    // calls are not, so a byte in the pipe carries the wish to stop to the loop; its value means
    // nothing.
    const char byte = 1;
    (void)!write(g_stopPipe[1], &byte, 1);
}

// One line from the terminal, the newline left off; false at the end of the input. Read a byte
// at a time, so that nothing after the line is taken from the next reader.
bool ReadLine(std::string& line) {
    line.clear();
    char c = 0;
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        // A last line without a newline still counts: 94.5 followed by the end of the input gives
        // true, the end alone false. A read error ends the line the same way.
        if (got <= 0) return !line.empty();
        if (c == '\n') return true;
        line += c;
    }
}

std::string Describe(const std::string& device, const WaveStreamRoute& route) {
    if (device == "null") return "no sound card: nothing is heard";
    switch (route.reach) {
        case StreamReach::NoServer: return "no sound server between it and the card";
        case StreamReach::Unknown: return "the sound server did not say where it plays (" + route.error + ")";
        case StreamReach::SoundServer: break;
    }
    return "through " + route.server + ", into its sink \"" + route.stream.sink.name + "\" at " +
           std::to_string(static_cast<long>(route.stream.sink.rate)) + " Hz";
}

// Plays until Enter (or the end of the input) or Ctrl+C, which are heard from before the tone is
// announced; false when the device failed.
bool PlayUntilStopped(QCoreApplication& app, CalibrationTone& tone) {
    // The pipe has to exist before the handler that writes to it is installed. O_CLOEXEC keeps it
    // out of programs started from this one.
    if (pipe2(g_stopPipe, O_CLOEXEC) != 0) return false;
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigaction(SIGINT, &action, nullptr);
    bool failed = false;
    // The callback writes to a local of this function, so it must not be called after the return.
    tone.onFailed = [&] {
        failed = true;
        app.exit();
    };
    // Watching the descriptor instead of blocking in read leaves the event loop free for Ctrl+C
    // and a device failure.
    QSocketNotifier enter(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&enter, &QSocketNotifier::activated, [&] {
        std::string line;
        // The Enter has to be taken off the input here: AskForLevel would otherwise read it as an
        // empty line and store nothing.
        ReadLine(line);
        app.exit();
    });
    QSocketNotifier interrupt(g_stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&interrupt, &QSocketNotifier::activated, [&] { app.exit(); });
    std::printf(
        "Playing 1000 Hz at the pips' peak level. Put the earphone on the coupler, read the meter, "
        "then press Enter (or Ctrl+C) to stop the tone.\n");
    std::fflush(stdout);
    app.exec();
    // From here on Ctrl+C ends the program at once, storing nothing.
    signal(SIGINT, SIG_DFL);
    return !failed;
}

// Asks until the answer is a level; none when the answer is empty or the input ends.
std::optional<double> AskForLevel() {
    for (;;) {
        std::printf("Level the meter reads, in dB SPL (an empty line stores nothing): ");
        std::fflush(stdout);
        std::string line;
        // \r counts as blank, so a line ending in CR LF with nothing before it is empty too.
        if (!ReadLine(line) || line.find_first_not_of(" \t\r") == std::string::npos) return std::nullopt;
        std::string error;
        if (std::optional<double> level = ParseLevelDbSpl(line, error)) return level;
        std::printf("%s\n", error.c_str());
    }
}

int Store(const std::string& device, double level) {
    // The date is the local one, written year-month-day.
    const DeviceCalibration calibration{level, QDate::currentDate().toString(Qt::ISODate).toStdString()};
    std::string error;
    if (!StoreCalibration(device, calibration, error)) {
        std::fprintf(stderr, "sonivex-calibrate: %s\n", error.c_str());
        return 1;
    }
    // At most six significant digits, without trailing zeros: 94.50 prints as 94.5.
    std::printf("Stored for \"%s\": %s dB SPL on %s, in %s\n", device.c_str(),
                QString::number(level, 'g', 6).toUtf8().constData(), calibration.date.c_str(),
                CalibrationFilePath().c_str());
    // From here the level is already stored: a bad or exceeded ceiling is only told, and the
    // status stays 0. A level equal to the ceiling brings no warning.
    std::string problem;
    const double ceiling = LoadCeilingDbSpl(problem);
    if (!problem.empty()) std::fprintf(stderr, "sonivex-calibrate: %s\n", problem.c_str());
    if (level > ceiling) {
        std::printf(
            "This is above the ceiling of %s dB SPL: a study on this device will warn before it "
            "starts. Turn the volume down and calibrate again.\n",
            QString::number(ceiling, 'g', 6).toUtf8().constData());
    }
    return 0;
}

int Run(QCoreApplication& app, const QCommandLineParser& parser) {
    // Empty until a level is known, which also decides whether the tone plays.
    std::optional<double> level;
    if (parser.isSet(kLevelOption)) {
        std::string error;
        level = ParseLevelDbSpl(parser.value(kLevelOption).toStdString(), error);
        // Refused before the device is opened, with the status for a bad request.
        if (!level) {
            std::fprintf(stderr, "sonivex-calibrate: --level: %s\n", error.c_str());
            return kExitBadRequest;
        }
    }
    CalibrationTone tone;
    // The device is opened even with --level, since the name the level is stored under comes from
    // it. A result of 0 is success.
    if (MMRESULT result = tone.Open(!level)) {
        std::fprintf(stderr,
                     "sonivex-calibrate: the sound device does not open (code %u; --list-audio-devices "
                     "shows the devices)\n",
                     result);
        return 1;
    }
    // Asked while the device is open; the copy of the name is still needed after the Close calls
    // below.
    const std::string device = WaveOutDescribe(tone.Device()).deviceName;
    std::printf("Device \"%s\": %s.\n", device.c_str(), Describe(device, WaveOutRoute(tone.Device())).c_str());
    if (!level) {
        const bool played = PlayUntilStopped(app, tone);
        tone.Close();
        if (!played) {
            std::fprintf(stderr, "sonivex-calibrate: the sound output stopped working; nothing stored\n");
            return 1;
        }
        level = AskForLevel();
        if (!level) {
            std::printf("Nothing stored.\n");
            return 1;
        }
    }
    // The first Close with --level, the second after a played tone.
    tone.Close();
    return Store(device, *level);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("sonivex-calibrate");
    QCoreApplication::setApplicationVersion(SONIVEX_VERSION);
    QCommandLineParser parser;
    // Both paths go in with one arg call: with two, a %2 inside the first path would be replaced
    // as well.
    parser.setApplicationDescription(
        QString::fromUtf8(kDescription)
            .arg(QString::fromStdString(CalibrationFilePath()), QString::fromStdString(ResearcherSettingsFilePath())));
    parser.addHelpOption();
    parser.addVersionOption();
    AddAudioOptions(parser);
    parser.addOption(kLevelOption);
    // Ends the program itself for --help, --version and unknown options, before the audio options
    // are applied.
    parser.process(app);
    if (std::optional<int> status = ApplyAudioOptions(parser)) return *status;
    // The tone is a local of Run and so is gone before ShutdownAudio.
    const int status = Run(app, parser);
    ShutdownAudio();
    return status;
}
