// The study's own buffer cycle on the sound card path: the form's view streams through PortAudio
// into a PulseAudio null sink, and the sink's monitor must hold the sweep the view generated, bit
// for bit. Run by with_pulse_sink.sh, which starts the daemon and records the monitor.
#include "tests/gui/StudyFixture.h"

#include "audio/SignalSynthesis.h"
#include "platform/wave/PortAudioBackend.h"
#include "platform/wave/SoundPlayer.h"
#include "tests/e2e/SinkMonitor.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

class StudyThroughPulseTest : public StudyFixture {
protected:
    void SetUp() override {
        StudyFixture::SetUp();
        InstallSoundBackend(std::make_unique<PortAudioBackend>("pulse"));
    }
    void TearDown() override {
        StudyFixture::TearDown();
        StopSoundPlayer();
    }
};

TEST_F(StudyThroughPulseTest, TheSinkHoldsTheSweepTheViewGenerated) {
    const char* monitor = std::getenv("SONIVEX_MONITOR_RAW");
    ASSERT_NE(monitor, nullptr) << "run me through tests/e2e/with_pulse_sink.sh";
    ModalBoxWatcher boxes;                // a sink not at 96000 Hz is said before the study starts
    OpenStudy(std::vector<int>(100, 0));  // an even first draw: the rising sweep first
    ASSERT_FALSE(TheStudyEnvironment().startupFailed) << "the PortAudio device 'pulse' did not open";
    ASSERT_EQ(boxes.Boxes().size(), SinkResamples() ? 1u : 0u);
    Key(Qt::Key_1);  // the sound check stops; let its stream fall silent before the sweep
    QTest::qWait(600);
    StudyRecord start = *view;
    Key(Qt::Key_2);
    ASSERT_EQ(view->m_nState, STATE_RANGE_SWEEP);
    start.m_dSweepStartHz = view->m_dSweepStartHz;
    start.m_dSweepEndHz = view->m_dSweepEndHz;
    start.m_dSweepSeconds = view->m_dSweepSeconds;
    QTest::qWait(1500);
    Key(Qt::Key_2);
    const int generatedBlocks = view->m_nSweepSample / kStreamBlockSamples;
    QTest::qWait(600);
    CloseStudy();
    QTest::qWait(300);  // the monitor's own latency

    std::vector<int16_t> expected(static_cast<size_t>(generatedBlocks) * kStreamBlockSamples);
    start.m_nSweepSample = 0;
    for (int b = 0; b < generatedBlocks; ++b) GenerateSweepStep(start, expected.data() + b * kStreamBlockSamples);

    const std::vector<int16_t> recorded = ReadSinkMonitor(monitor);
    if (SinkResamples()) {
        // The sweep, the last sound, without a millisecond's gap, as long as generated up to what
        // the stop's reset took back.
        const SoundStretch heard = LastSoundStretch(recorded, 100, 9600);
        const SoundStretch generated = LastSoundStretch(expected, 100, 9600);
        EXPECT_LT(heard.longestQuiet, 96u) << "a gap in the sweep at the sink";
        EXPECT_GE(heard.end - heard.start, static_cast<size_t>(1.2 * kSampleRate));
        EXPECT_LE(heard.end - heard.start, generated.end - generated.start + 960);
        return;
    }
    const auto head = expected.begin();
    const auto found = std::search(recorded.begin(), recorded.end(), head, head + 64);
    ASSERT_NE(found, recorded.end()) << "the sweep's first samples are not in the " << recorded.size()
                                     << " recorded samples";
    // Everything played until the stop's reset is the generated sweep, sample for sample.
    const size_t available = static_cast<size_t>(recorded.end() - found);
    size_t same = 0;
    while (same < std::min(available, expected.size()) && found[static_cast<std::ptrdiff_t>(same)] == expected[same]) {
        ++same;
    }
    EXPECT_GE(same, static_cast<size_t>(1.2 * kSampleRate)) << "only " << same << " samples match";
    // What follows the stop is silence.
    const auto after = found + static_cast<std::ptrdiff_t>(same);
    EXPECT_TRUE(
        std::all_of(after, std::min(after + kSampleRate / 4, recorded.end()), [](int16_t s) { return s == 0; }));
}

// The sound server dies during the matching tone (the harness's daemon, killed by its pid): the
// window says so within a second, and the program still closes without another word.
TEST_F(StudyThroughPulseTest, ASoundServerThatDiesIsReportedWithinASecond) {
    const char* daemon = std::getenv("SONIVEX_PULSE_PID");
    ASSERT_NE(daemon, nullptr) << "run me through tests/e2e/with_pulse_sink.sh";
    ModalBoxWatcher boxes;  // a sink not at 96000 Hz is said before the study starts
    OpenStudy(std::vector<int>(200, 0));
    ASSERT_FALSE(TheStudyEnvironment().startupFailed) << "the PortAudio device 'pulse' did not open";
    RunRangeTest();
    Key(Qt::Key_4);
    ASSERT_EQ(view->m_nState, STATE_PITCH_MATCH);
    QTest::qWait(500);
    const size_t before = boxes.Boxes().size();
    ASSERT_EQ(kill(std::atoi(daemon), SIGKILL), 0);
    QElapsedTimer sinceKill;
    sinceKill.start();
    ASSERT_TRUE(boxes.WaitForBoxes(before + 1, 1000)) << "nothing said within a second of the server's end";
    std::printf("the window said so %lld ms after the kill\n", static_cast<long long>(sinceKill.elapsed()));
    EXPECT_EQ(boxes.Boxes()[before].text.toStdString(),
              "Звуковое устройство перестало работать.\n\nПродолжить исследование нельзя. Ответы можно сохранить "
              "клавишей 7.");
    EXPECT_EQ(view->m_nState, STATE_FINISHED);
    Key(Qt::Key_3);  // a disabled button's beep, with no server to play it
    QTest::qWait(300);
    CloseStudy();
    EXPECT_EQ(boxes.Boxes().size(), before + 1);
}

// A server stopped with SIGSTOP (a debugger, a hung daemon) keeps its socket open and answers
// nothing: after the "stopped working" box, key 7 must bring the save dialog at once (no beep
// waits on the server) and the close must not wait for the frozen stream. Should a call still
// wait on the server, the test wakes it after 10 s, so that it fails with the times it saw.
TEST_F(StudyThroughPulseTest, AFrozenSoundServerHoldsUpNeitherTheSaveNorTheClose) {
    const char* daemon = std::getenv("SONIVEX_PULSE_PID");
    ASSERT_NE(daemon, nullptr) << "run me through tests/e2e/with_pulse_sink.sh";
    const pid_t server = std::atoi(daemon);
    // Watching from the start: with the sink rewinding, the stream may be judged dead before
    // the freeze, which this test takes as it comes.
    bool saveAsked = false;
    ModalBoxWatcher boxes([&](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            saveAsked = true;
            dialog->reject();
        } else {
            PressOk(modal);
        }
    });
    OpenStudy(std::vector<int>(200, 0));
    ASSERT_FALSE(TheStudyEnvironment().startupFailed) << "the PortAudio device 'pulse' did not open";
    RunRangeTest();
    Key(Qt::Key_4);
    // An idle sink that rewinds plays out the silence it ran ahead before it takes our first
    // samples (up to 2 s), and until then a stall reads as that slow start: the freeze comes once
    // the tone really plays.
    QTest::qWait(2500);

    std::jthread rescue([server](std::stop_token stop) {
        for (int i = 0; i < 1000 && !stop.stop_requested(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(server, SIGCONT);
    });
    ASSERT_EQ(kill(server, SIGSTOP), 0);
    ASSERT_TRUE(boxes.WaitForBoxes(1, 2000)) << "nothing said within 2 s of the server's freeze";
    EXPECT_EQ(view->m_nState, STATE_FINISHED);
    // The keys reach the window once it is active again after the box.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame->Widget()->windowHandle()));

    QElapsedTimer clock;
    clock.start();
    Key(Qt::Key_7);
    const qint64 saveMs = clock.elapsed();
    clock.restart();
    CloseStudy();
    const qint64 closeMs = clock.elapsed();
    rescue.request_stop();
    rescue.join();
    std::printf("key 7 to the save dialog's end: %lld ms; the close: %lld ms\n", static_cast<long long>(saveMs),
                static_cast<long long>(closeMs));
    EXPECT_TRUE(saveAsked);
    EXPECT_LT(saveMs, 1500) << "key 7 waited on the frozen server";
    EXPECT_LT(closeMs, 1500) << "the close waited on the frozen server";
    kill(server, SIGCONT);
    QTest::qWait(500);  // what was abandoned may finish now, before the process ends
}

}  // namespace
