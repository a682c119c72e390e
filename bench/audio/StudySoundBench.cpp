// Breaks and gaps in the study's own sound, through PortAudio's "pulse" device into a sound
// server: the form's view driven by its commands in real time, as a participant would.
//
//   (default)         a whole study: the sound check, both sweeps, and every trial with its pip, the
//                     matching tone with a few slider steps, and an answer
//   --tone-minutes M  the range test, then the matching tone held for M minutes; afterwards the
//                     sink's monitor is compared sample by sample with what GenerateBlock made
//
// Run it with run_study_sound_bench.sh, which provides the sound server (and, for the tone, load).
// Goal: 0 breaks, and the tone in the monitor without a gap.

#include "audio/SignalSynthesis.h"
#include "platform/wave/AudioOptions.h"
#include "platform/wave/PortAudioBackend.h"
#include "platform/wave/SoundPlayer.h"
#include "record/RandomSource.h"
#include "record/StudyEnvironment.h"
#include "study/SonivexView.h"
#include "tests/e2e/SinkMonitor.h"
#include "tests/gui/StudyForm.h"
#include "tests/platform_window/GuiTestSupport.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Study {
    std::unique_ptr<CFrameWnd> frame;
    std::unique_ptr<CSonivexView> view;

    void Open() { OpenStudyForm(frame, view); }
    void Close() {
        view.reset();
        frame.reset();
        QTest::qWait(50);
    }
    void Key(int digit, int thenWaitMs) {
        view->OnKeyDigit(digit);
        QTest::qWait(thenWaitMs);
    }
    // The sound check stopped, then both sweeps for 3 s each, which excludes no row; the next
    // refresh chooses the first cell.
    void RunRangeTest() {
        Key(1, 300);
        for (int sweep = 0; sweep < 2; ++sweep) {
            Key(2, 3000);
            Key(2, 700);
        }
        QTest::qWait(600);
    }
};

std::map<std::string, SessionFact> Facts(const CSonivexView& view) {
    std::map<std::string, SessionFact> byName;
    for (const SessionFact& fact : view.SoundPathFacts()) byName[fact.name] = fact;
    return byName;
}

void PrintSoundPath(const CSonivexView& view) {
    std::map<std::string, SessionFact> facts = Facts(view);
    auto number = [&](const char* name) { return facts[name].number.value_or(-1.0); };
    std::printf("breaks: %.0f\ngaps: %.0f\nunderruns (every dry spell): %lu\n", number("sound.breaks"),
                number("sound.gaps"), WaveOutUnderrunCount());
    std::printf("sink: %s at %.0f Hz (%s)\n", facts["sound.sink"].text.c_str(), number("sound.sink_rate_hz"),
                facts["sound.server"].text.c_str());
    std::printf(
        "latency: PortAudio reports %.1f ms; the server holds %.1f ms in our stream's buffer and %.1f ms "
        "in the sink (%.1f ms)\n",
        1000.0 * WaveOutReportedLatencySeconds(view.m_hWaveOut), number("sound.server_buffer_latency_ms"),
        number("sound.server_sink_latency_ms"), number("sound.server_latency_ms"));
}

int WholeStudy(Study& study) {
    CSonivexView& view = *study.view;
    QTest::qWait(2000);  // the sound check
    study.RunRangeTest();
    int trials = 0;
    while (view.m_nState != STATE_FINISHED && trials < 100) {
        study.Key(3, 400);
        study.Key(4, 300);
        view.OnNoteUp();
        QTest::qWait(200);
        view.OnCents10Down();
        QTest::qWait(200);
        view.OnOctaveDown();
        QTest::qWait(200);
        study.Key(4, 100);
        study.Key(trials % 8 == 7 ? 6 : 5, 100);
        ++trials;
    }
    QTest::qWait(1000);
    std::printf("a whole study: %d trials, %s\n", trials,
                view.m_nState == STATE_FINISHED ? "finished" : "NOT finished");
    PrintSoundPath(view);
    return view.m_nState == STATE_FINISHED ? 0 : 1;
}

// Where `expected` starts in `recorded`, and for how many samples the two agree from there.
void CompareWithMonitor(const std::vector<int16_t>& expected, const std::vector<int16_t>& recorded) {
    const auto found = std::search(recorded.begin(), recorded.end(), expected.begin(), expected.begin() + 96);
    if (found == recorded.end()) {
        std::printf("monitor: the tone's first samples are not in the %zu recorded samples\n", recorded.size());
        return;
    }
    size_t same = 0;
    const size_t most = std::min(expected.size(), static_cast<size_t>(recorded.end() - found));
    while (same < most && found[static_cast<std::ptrdiff_t>(same)] == expected[same]) ++same;
    size_t zeros = 0;
    while (same + zeros < most && found[static_cast<std::ptrdiff_t>(same + zeros)] == 0) ++zeros;
    std::printf("monitor: %zu of the %zu samples of the tone the view generated (%.1f s) are there, in order\n", same,
                expected.size(), static_cast<double>(same) / kSampleRate);
    if (same < expected.size()) {
        std::printf("monitor: first difference at %.3f s into the tone (%zu samples of silence there)\n",
                    static_cast<double>(same) / kSampleRate, zeros);
    }
}

int HeldTone(Study& study, double minutes) {
    CSonivexView& view = *study.view;
    study.RunRangeTest();
    view.m_sldNote.SetPos(64);  // 440 Hz
    view.m_sldCent.SetPos(100);
    const double startHz = g_dTonePrevHz;
    const double startPhase = g_dTonePhase;
    view.OnKeyDigit(4);
    if (view.m_nState != STATE_PITCH_MATCH) {
        std::printf("the matching tone did not start\n");
        return 1;
    }
    QTest::qWait(static_cast<int>(minutes * 60000.0));
    view.OnKeyDigit(4);
    const double endPhase = g_dTonePhase;
    QTest::qWait(1000);  // the tone's end through the server to the monitor
    std::printf("the matching tone for %.1f minutes:\n", minutes);
    PrintSoundPath(view);

    // The blocks the view generated, again from the same start, until the phase it ended on.
    StudyRecord record = view;
    HeldSliders sliders(64, 100);
    g_dTonePrevHz = startHz;
    g_dTonePhase = startPhase;
    std::vector<int16_t> expected;
    const size_t mostBlocks = static_cast<size_t>(minutes * 600.0) + 100;
    for (size_t b = 0; b < mostBlocks && (b == 0 || g_dTonePhase != endPhase); ++b) {
        expected.resize(expected.size() + kStreamBlockSamples);
        GenerateMatchingToneStep(record, sliders, expected.data() + expected.size() - kStreamBlockSamples);
    }
    const char* monitor = std::getenv("SONIVEX_MONITOR_RAW");
    if (!monitor) {
        std::printf("monitor: not recorded (run under with_pulse_sink.sh without --no-monitor)\n");
        return 1;
    }
    CompareWithMonitor(expected, ReadSinkMonitor(monitor));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    GuiApp();
    double toneMinutes = 0.0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--tone-minutes") == 0) toneMinutes = std::atof(argv[i + 1]);
    }
    InstallSoundBackend(std::make_unique<PortAudioBackend>("pulse"));
    LcgRandom random;
    TheStudyEnvironment().random = &random;
    TheStudyEnvironment().seed = 17;
    ModalBoxWatcher boxes;  // none is expected: any that comes is counted and closed
    Study study;
    study.Open();
    if (TheStudyEnvironment().startupFailed) {
        std::printf("the PortAudio device \"pulse\" did not open\n");
        return 1;
    }
    const int status = toneMinutes > 0.0 ? HeldTone(study, toneMinutes) : WholeStudy(study);
    // The sound server plays on throughout: a box saying the device stopped is a false alarm.
    size_t falseAlarms = 0;
    for (const ModalBoxWatcher::Box& box : boxes.Boxes()) {
        std::printf("box: %s\n", qUtf8Printable(box.text));
        if (box.text.contains(QStringLiteral("перестало работать"))) ++falseAlarms;
    }
    std::printf("false alarms: %zu\n", falseAlarms);
    study.Close();
    StopSoundPlayer();
    ShutdownAudio();
    return status;
}
