// The sound server's view of the wave device's stream, asked while it plays on PortAudio's
// "pulse" device. Runs under with_pulse_sink.sh, once with the sink at 96000 Hz and once at
// 48000 Hz, which the server then resamples to.

#include "platform/wave/PortAudioBackend.h"
#include "platform/wave/SoundServer.h"
#include "platform/wave/WaveOut.h"
#include "tests/e2e/SinkMonitor.h"
#include "tests/platform_audio/AudioTestSupport.h"

#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct Harness {
    std::string sink = Environment("SONIVEX_PULSE_SINK");
    double rate = std::atof(Environment("SONIVEX_PULSE_RATE").c_str());
};

TEST(SoundServerQuery, FindsTheWaveDevicesStreamAndTheSinkItPlaysTo) {
    Harness harness;
    ASSERT_FALSE(harness.sink.empty()) << "run under tests/e2e/with_pulse_sink.sh";
    EnsureApplication();
    InstallSoundBackend(std::make_unique<PortAudioBackend>("pulse"));
    HWAVEOUT device = nullptr;
    WAVEFORMATEX format = ProgramFormat();
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), 0u);

    // Right after the open, as the program will ask before a study starts.
    SoundServerReport report = QuerySoundServer();
    ASSERT_TRUE(report.answered) << report.error;
    EXPECT_NE(QString::fromStdString(report.serverName).toLower().indexOf("pulseaudio"), -1) << report.serverName;
    EXPECT_FALSE(report.serverVersion.empty());
    EXPECT_EQ(report.defaultSink.name, harness.sink);
    EXPECT_EQ(report.defaultSink.rate, harness.rate);

    const SoundServerStream* stream = FindSoundServerStream(report, 96000, 1, "s16le");
    ASSERT_NE(stream, nullptr) << report.streams.size() << " streams of ours on the server";
    EXPECT_EQ(stream->sink.name, harness.sink);
    EXPECT_FALSE(stream->sink.description.empty());
    EXPECT_EQ(stream->sink.rate, harness.rate);
    EXPECT_EQ(stream->sink.channels, 1);
    EXPECT_EQ(stream->sink.format, "s16le");

    // Once the stream has run a while, the latencies are those of a 20 ms stream on a null sink.
    // Until then an idle sink with rewinds still holds what it ran ahead before our stream came,
    // up to its whole 2 s buffer.
    QThread::msleep(2500);
    report = QuerySoundServer();
    ASSERT_TRUE(report.answered) << report.error;
    stream = FindSoundServerStream(report, 96000, 1, "s16le");
    ASSERT_NE(stream, nullptr);
    std::printf(
        "%s %s, sink %s (%s) at %.0f Hz: buffer %.1f ms, sink %.1f ms (sink's own %.1f ms, "
        "configured %.1f ms)\n",
        report.serverName.c_str(), report.serverVersion.c_str(), stream->sink.name.c_str(),
        stream->sink.description.c_str(), stream->sink.rate, 1000 * stream->bufferLatencySeconds,
        1000 * stream->sinkLatencySeconds, 1000 * stream->sink.latencySeconds,
        1000 * stream->sink.configuredLatencySeconds);
    EXPECT_FALSE(stream->corked);
    EXPECT_GT(stream->bufferLatencySeconds, 0.0);
    EXPECT_LT(stream->bufferLatencySeconds, 0.5);
    // The sink's latency is what it holds at this instant: up to one of its 10 ms blocks.
    EXPECT_GE(stream->sinkLatencySeconds, 0.0);
    EXPECT_LT(stream->sinkLatencySeconds, 0.5);
    EXPECT_GE(stream->sink.latencySeconds, 0.0);
    EXPECT_LT(stream->sink.latencySeconds, 0.5);
    EXPECT_GT(stream->sink.configuredLatencySeconds, 0.0);
    EXPECT_LT(stream->sink.configuredLatencySeconds, 0.5);

    EXPECT_EQ(waveOutClose(device), 0u);
}

// A stream in the wave device's very format, but another process's, is not ours.
TEST(SoundServerQuery, LeavesOtherProcessesStreamsOut) {
    QProcess player;
    player.start("pacat", {"--playback", "--raw", "--rate=96000", "--channels=1", "--format=s16le", "/dev/zero"});
    ASSERT_TRUE(player.waitForStarted()) << "pacat (pulseaudio-utils) does not start";
    bool playing = false;
    for (int i = 0; i < 100 && !playing; ++i) {
        QProcess list;
        list.start("pactl", {"list", "short", "sink-inputs"});
        list.waitForFinished();
        playing = !list.readAllStandardOutput().trimmed().isEmpty();
        if (!playing) QThread::msleep(50);
    }
    ASSERT_TRUE(playing) << "pacat's stream did not reach the server";

    SoundServerReport report = QuerySoundServer();
    ASSERT_TRUE(report.answered) << report.error;
    EXPECT_EQ(FindSoundServerStream(report, 96000, 1, "s16le"), nullptr);
    EXPECT_TRUE(report.streams.empty()) << report.streams.front().mediaName;

    player.kill();
    player.waitForFinished();
}

}  // namespace
