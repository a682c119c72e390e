// The study's sound path through a real sound server: the form's view on PortAudio's "pulse"
// device, into with_pulse_sink.sh's null sink, and sonivex-calibrate on the same device. A sink
// that does not run at 96000 Hz is said before the study starts; the calibration tone reaches the
// sink bit for bit, its level is stored for the device, and the study's facts carry it.
#include "tests/gui/StudyFixture.h"

#include "platform/wave/PortAudioBackend.h"
#include "platform/wave/SoundPlayer.h"
#include "platform/wave/SoundSettings.h"
#include "store/SessionRecorder.h"
#include "study/StudySession.h"
#include "tests/e2e/SinkMonitor.h"

#include <QDate>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

std::map<std::string, SessionFact> ByName(const std::vector<SessionFact>& facts) {
    std::map<std::string, SessionFact> byName;
    for (const SessionFact& fact : facts) byName[fact.name] = fact;
    return byName;
}

class SoundPathThroughPulseTest : public StudyFixture {
protected:
    void SetUp() override {
        ASSERT_FALSE(sink.empty()) << "run me through tests/e2e/with_pulse_sink.sh";
        StudyFixture::SetUp();
        InstallSoundBackend(std::make_unique<PortAudioBackend>("pulse"));
    }
    void TearDown() override {
        StudyFixture::TearDown();
        StopSoundPlayer();
    }

    std::string sink = Environment("SONIVEX_PULSE_SINK");
};

TEST_F(SoundPathThroughPulseTest, ASinkNotAt96kIsSaidBeforeTheStudyStartsAndTheFactsSaySo) {
    ASSERT_EQ(Environment("SONIVEX_PULSE_RATE"), "48000");
    const std::string store = settings.filePath("sessions.sqlite").toStdString();
    auto recorder = std::make_unique<SessionRecorder>(SqliteFile(store));
    TheStudySession() = StudySession{};
    TheStudySession().recorder = recorder.get();
    ModalBoxWatcher boxes;
    OpenStudy();
    ASSERT_FALSE(TheStudyEnvironment().startupFailed) << "the PortAudio device 'pulse' did not open";
    const std::string server = view->m_SoundPath.route.server;
    EXPECT_EQ(server.rfind("pulseaudio ", 0), 0u) << server;
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text.toStdString(),
              "Звук исследования идёт через звуковой сервер (" + server + "), и его приёмник «" + sink +
                  "» работает на частоте 48000 Гц, а не на 96000 Гц.\n\nСервер пересчитывает каждый стимул на свою "
                  "частоту, и участник слышит не те отсчёты, что рассчитала программа. Частоты от 24000 Гц и выше "
                  "(половина частоты приёмника) прозвучать не могут, в том числе начало нисходящей развёртки от "
                  "24000 Гц.\n\nЧто сделать: настройте звуковой сервер на 96 кГц (PipeWire: default.clock.rate и "
                  "default.clock.allowed-rates; PulseAudio: default-sample-rate и alternate-sample-rate в "
                  "daemon.conf) или выберите аппаратное устройство напрямую: sonivex --audio-device ИМЯ (список "
                  "устройств: sonivex --list-audio-devices).");
    EXPECT_EQ(view->m_nState, STATE_SOUND_CHECK) << "the study starts after the box";

    QTest::qWait(1500);  // the server's figures of a stream that has settled
    std::map<std::string, SessionFact> facts = ByName(view->SoundPathFacts());
    EXPECT_EQ(facts["sound.sink"].text, sink);
    EXPECT_EQ(facts["sound.server"].text, server);
    EXPECT_EQ(facts["sound.sink_rate_hz"].number, 48000.0);
    ASSERT_TRUE(facts["sound.server_buffer_latency_ms"].number && facts["sound.server_sink_latency_ms"].number);
    const double buffer = *facts["sound.server_buffer_latency_ms"].number;
    const double inSink = *facts["sound.server_sink_latency_ms"].number;
    std::printf("the server's latency: buffer %.1f ms, sink %.1f ms\n", buffer, inSink);
    EXPECT_GT(buffer, 0.0);
    EXPECT_LT(buffer, 500.0);
    EXPECT_GT(inSink, 0.0);
    EXPECT_LT(inSink, 500.0);
    EXPECT_EQ(facts["sound.server_latency_ms"].number, buffer + inSink);
    EXPECT_EQ(facts["calibration.db_spl"].text, "none");

    // The session in the store says the same, as it stood at the session's end. A sweep makes
    // it one the store keeps: a start that does nothing leaves no session.
    Key(Qt::Key_1);
    Key(Qt::Key_2);
    const std::string id = recorder->SessionId();
    CloseStudy();
    ASSERT_TRUE(recorder->Flush());
    TheStudySession() = StudySession{};
    recorder.reset();
    SessionRecorder reader(SqliteFile(store));
    const std::optional<SessionLog> log = reader.LoadSession(id);
    ASSERT_TRUE(log);
    std::map<std::string, SessionFact> stored;
    for (const LoggedEvent& logged : log->events) {
        if (const auto* fact = std::get_if<SessionFact>(&logged.event)) stored[fact->name] = *fact;
    }
    EXPECT_EQ(stored["sound.sink"].text, sink);
    EXPECT_EQ(stored["sound.sink_rate_hz"].number, 48000.0);
    EXPECT_TRUE(stored["sound.server_latency_ms"].number);
    EXPECT_EQ(stored["sound.breaks"].number, 0.0);
    EXPECT_EQ(stored["calibration.db_spl"].text, "none");
}

// Through the calibration program as a researcher runs it: the tone plays until Enter, and the
// answer to the question is stored for the device.
TEST_F(SoundPathThroughPulseTest, TheCalibrationToneReachesTheSinkAndItsLevelHoldsForTheStudy) {
    const std::string monitor = Environment("SONIVEX_MONITOR_RAW");
    ASSERT_FALSE(monitor.empty()) << "run with the monitor recorded";
    ASSERT_EQ(Environment("SONIVEX_PULSE_RATE"), "96000");
    QProcess calibrate;  // with the fixture's settings folder
    calibrate.start(SONIVEX_CALIBRATE, {"--audio-device", "pulse"});
    ASSERT_TRUE(calibrate.waitForStarted());
    QByteArray said;
    auto waitFor = [&](const char* text) {
        for (int i = 0; i < 100 && !said.contains(text); ++i) {
            calibrate.waitForReadyRead(100);
            said += calibrate.readAllStandardOutput();
        }
        return said.contains(text);
    };
    ASSERT_TRUE(waitFor("press Enter")) << said.toStdString();
    QTest::qWait(1500);
    calibrate.write("\n");
    ASSERT_TRUE(waitFor("dB SPL (an empty line stores nothing): ")) << said.toStdString();
    calibrate.write("84.5\n");
    ASSERT_TRUE(calibrate.waitForFinished(5000));
    said += calibrate.readAllStandardOutput();
    EXPECT_EQ(calibrate.exitCode(), 0) << said.toStdString() << calibrate.readAllStandardError().toStdString();
    EXPECT_TRUE(said.contains("Stored for \"pulse\": 84.5 dB SPL")) << said.toStdString();
    QTest::qWait(300);  // the monitor's own latency

    // A 1000 Hz sine at full scale in cosine phase, sample for sample. A sink that rewinds takes a
    // new stream in by rewriting what it had run ahead, and its monitor, which had passed that on
    // already, may lack the tone's first milliseconds: the tone is followed from the phase its
    // first recorded samples show.
    const std::vector<int16_t> recorded = ReadSinkMonitor(monitor);
    const auto first = std::find_if(recorded.begin(), recorded.end(), [](int16_t s) { return s != 0; });
    ASSERT_NE(first, recorded.end()) << "nothing but silence reached the sink";
    const double step = 2.0 * (4.0 * std::atan(1.0)) * 1000.0 / 96000.0;
    const auto tone = [step](size_t k) { return static_cast<int16_t>(32767.0 * std::cos(step * double(k % 96))); };
    const size_t left = static_cast<size_t>(recorded.end() - first);
    size_t best = 0;
    for (size_t phase = 0; phase < 96; ++phase) {
        size_t same = 0;
        while (same < left && first[static_cast<std::ptrdiff_t>(same)] == tone(phase + same)) ++same;
        best = std::max(best, same);
    }
    const size_t same = best;
    EXPECT_GE(same, static_cast<size_t>(kSampleRate)) << "only " << same << " samples of the tone as expected";

    std::string problem;
    const std::optional<DeviceCalibration> stored = LoadCalibration("pulse", problem);
    ASSERT_TRUE(stored) << problem;
    EXPECT_EQ(stored->dbSpl, 84.5);
    EXPECT_EQ(stored->date, QDate::currentDate().toString(Qt::ISODate).toStdString());

    // A study on the same device: its sink runs at 96000 Hz and the level is below the ceiling.
    ModalBoxWatcher boxes;
    OpenStudy();
    ASSERT_FALSE(TheStudyEnvironment().startupFailed);
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes()[0].text.toStdString();
    std::map<std::string, SessionFact> facts = ByName(view->SoundPathFacts());
    EXPECT_EQ(facts["sound.sink"].text, sink);
    EXPECT_EQ(facts["sound.sink_rate_hz"].number, 96000.0);
    EXPECT_EQ(facts["calibration.db_spl"].number, 84.5);
    EXPECT_EQ(facts["calibration.date"].text, stored->date);
    EXPECT_EQ(facts["level.pip_peak_db_spl"].number, 84.5);
}

}  // namespace
