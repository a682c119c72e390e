// sonivex-render: writes the study's stimuli to WAV files for level calibration and inspection.
#include "app/render/GridTable.h"
#include "app/render/RenderRequest.h"
#include "app/render/StimulusRender.h"
#include "app/render/WavFileWriter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

// Covers failed writes as well as bad arguments, since both end in Fail().
constexpr int kExitBadRequest = 2;

// The limits quoted here are plain text, so they must be changed together with the parser's
// checks: 132 for NOTE, 200 for CENT and kMaxToneSeconds, 600, for a tone.
const char kDescription[] =
    "Renders the study's stimuli sample for sample as the study plays them, to 16-bit PCM mono\n"
    "WAV files at 96000 samples per second.\n"
    "\n"
    "  pip FREQ_INDEX DUR_INDEX OUT.wav\n"
    "      The Gaussian tone pip of one grid cell: carrier FREQ_INDEX (0..7) under the width\n"
    "      DUR_INDEX (0..7). The file holds the pip's own length in samples (see grid).\n"
    "\n"
    "  sweep rising|falling SECONDS OUT.wav\n"
    "      The first SECONDS of a hearing-range sweep from its start: rising from 1 to 500 Hz\n"
    "      over 120 s, or falling from 24000 to 2000 Hz over 60 s. SECONDS is above 0 and at most\n"
    "      the sweep's duration. The file holds SECONDS x 96000 samples, any fraction of a sample\n"
    "      dropped: consecutive 0.1 s blocks, the last one cut.\n"
    "\n"
    "  tone NOTE CENT SECONDS OUT.wav\n"
    "      The matching tone held at note position NOTE (0..132; 64 with CENT 100 is 440 Hz) and\n"
    "      cent position CENT (0..200; 100 is no offset) for SECONDS (above 0, at most 600),\n"
    "      counted as for the sweep. As in the tone's first run in a study, the first 0.1 s\n"
    "      glides from 440 Hz to the held pitch.\n"
    "\n"
    "  grid\n"
    "      Prints the stimulus grid as tab-separated text: index, carrier frequency (Hz),\n"
    "      Gaussian width (ms), pip length (samples and ms).\n"
    "\n"
    "Numbers are written with a full stop (2.5) whatever the locale. OUT.wav is replaced if it\n"
    "exists, keeping its permissions; a read-only file is refused, and a symbolic link is\n"
    "followed to the file it names. On an error the program prints one line on stderr, exits\n"
    "with status 2 and leaves no output file behind.";

// Returns the status as well as printing the reason, so that a caller can report and leave in one
// statement.
int Fail(const QString& reason) {
    std::fprintf(stderr, "sonivex-render: %s\n", qUtf8Printable(reason));
    return kExitBadRequest;
}

// Opens the output, lets one renderer stream its samples into it, and commits only when that
// succeeded. On an early return the target keeps what it had, because the samples sit in the
// writer's new file until Commit() puts it in place.
int RenderToFile(const RenderRequest& request) {
    WavFileWriter out;
    std::string error;
    // The path is encoded the way Qt encodes file names, as the writer takes bytes and not a
    // QString.
    if (!out.Open(QFile::encodeName(request.outPath).toStdString(), error)) return Fail(QString::fromStdString(error));
    bool rendered = false;
    switch (request.kind) {
        case RenderKind::Pip: rendered = RenderPip(request.freqIndex, request.durIndex, out, error); break;
        case RenderKind::Sweep: rendered = RenderSweep(request.sweep, request.samples, out, error); break;
        case RenderKind::Tone: rendered = RenderTone(request.note, request.cent, request.samples, out, error); break;
        // main() prints the grid without coming here; the case only keeps the switch complete.
        case RenderKind::Grid: break;
    }
    // The order matters: after a failed render Commit() is skipped, so a file cut short does not
    // replace the target, and the error still holds the renderer's reason.
    if (!rendered || !out.Commit(error)) return Fail(QString::fromStdString(error));
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sonivex-render"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SONIVEX_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(kDescription));
    // parse() only records this option and the version, so both are kept and answered by hand
    // below.
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("kind"), QStringLiteral("pip, sweep, tone or grid"),
                                 QStringLiteral("pip|sweep|tone|grid ARGUMENTS..."));
    // Everything after the kind is its arguments, so a negative number reads as a number.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // process() would exit by itself with status 1 on a bad option; parse() leaves the error to
    // Fail() and its status 2.
    if (!parser.parse(QCoreApplication::arguments())) return Fail(parser.errorText());
    // Looked at before the request is parsed, so --help works with no kind given. After a kind it
    // counts as an argument: "pip --help" gets the line about what pip takes.
    if (parser.isSet(help)) {
        std::fputs(qUtf8Printable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("sonivex-render %s\n", SONIVEX_VERSION);
        return 0;
    }

    RenderRequest request;
    const QString error = ParseRenderRequest(parser.positionalArguments(), request);
    if (!error.isEmpty()) return Fail(error);
    // Answered here because the grid has no output path and goes to stdout.
    if (request.kind == RenderKind::Grid) {
        std::fputs(GridTable().c_str(), stdout);
        return 0;
    }
    return RenderToFile(request);
}
