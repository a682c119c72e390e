// Start-up: the command line, the sound layer, the main frame with the study's form view.
#include "platform/AudioOptions.h"
#include "platform/FrameWnd.h"
#include "platform/Wnd.h"
#include "study/RandomSource.h"
#include "study/SonivexView.h"
#include "study/StudyEnvironment.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <memory>

namespace {

const QCommandLineOption kSeedOption(QStringList{"seed"},
                                     "Seeds the random order of sweeps and trials with N instead of the "
                                     "seconds of the local time, so that an order can be reproduced.",
                                     "N");

// --seed must be a whole number; anything else is an error rather than a silent default.
bool ApplySeedOption(const QCommandLineParser& parser, StudyEnvironment& environment) {
    if (!parser.isSet(kSeedOption)) return true;
    bool ok = false;
    const int seed = parser.value(kSeedOption).toInt(&ok);
    if (!ok) {
        std::fprintf(stderr, "sonivex: --seed needs a whole number, not \"%s\"\n",
                     qPrintable(parser.value(kSeedOption)));
        return false;
    }
    environment.seed = seed;
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Sonivex");
    QApplication::setApplicationVersion("1.0");

    QCommandLineParser parser;
    parser.setApplicationDescription("Sonivex: a listening study on the perceived pitch of Gaussian tone pips.");
    parser.addHelpOption();
    parser.addVersionOption();
    AddAudioOptions(parser);
    parser.addOption(kSeedOption);
    parser.process(app);
    if (std::optional<int> status = ApplyAudioOptions(parser)) return *status;

    LcgRandom random;
    StudyEnvironment& environment = TheStudyEnvironment();
    environment.random = &random;
    if (!ApplySeedOption(parser, environment)) {
        ShutdownAudio();
        return 2;
    }

    int status = 0;
    {
        CFrameWnd frame;
        frame.Create("Sonivex", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | FWS_ADDTOTITLE);
        frame.LoadAccelTable(128);
        auto view = std::make_unique<CSonivexView>();
        view->Create(&frame);
        frame.SetActiveView(view.get());
        view->OnInitialUpdate();
        if (environment.startupFailed) {
            status = 1;
        } else {
            frame.ShowWindow(SW_SHOW);
            status = app.exec();
        }
        view.reset();  // the view's teardown releases the device before the frame goes
    }
    ShutdownAudio();
    return status;
}
