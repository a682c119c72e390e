// --audio-device null: no sound card, yet buffers come back at about the pace they would play.

#include "tests/platform_audio/AudioTestSupport.h"

#include "platform/wave/NullBackend.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

TEST(NullAudio, PlaysAQueuedBufferAtAboutRealTime) {
    EnsureApplication();
    InstallSoundBackend(std::make_unique<NullBackend>());
    MessageLog log;
    WAVEFORMATEX format = ProgramFormat();
    HWAVEOUT device = nullptr;
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, &log, 0, CALLBACK_WINDOW), 0u);
    std::vector<int16_t> samples(19200, 100);  // 0.2 s
    WAVEHDR header = HeaderOver(samples);
    ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof(WAVEHDR)), 0u);

    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(waveOutWrite(device, &header, sizeof(WAVEHDR)), 0u);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!log.Done().empty()) loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(log.Done(), std::vector<WAVEHDR*>{&header});
    // Loose bounds only: a 0.2 s buffer neither vanishes at once nor takes ages.
    EXPECT_GT(seconds, 0.15);
    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ(WaveOutReportedLatencySeconds(device), 0.0);
    EXPECT_EQ(waveOutClose(device), 0u);
}

}  // namespace
