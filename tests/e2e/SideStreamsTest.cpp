// Beep's tone and the sound check, each on a stream of its own on PortAudio's "pulse" device,
// arrive at the sound server's null sink: the tone at its pitch and level, the recording looped
// without a gap. Runs under with_pulse_sink.sh, which records the sink's monitor.

#include "platform/wave/Beep.h"
#include "platform/wave/PortAudioBackend.h"
#include "platform/wave/SoundPlayer.h"
#include "tests/e2e/SinkMonitor.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kRate = 96000;
constexpr int kAudible = 100;  // above any rounding the server's conversions leave in silence

void RunFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// 50 ms of one level, 16-bit mono at 96000 Hz: looped, it is that level throughout.
std::string WriteLevelWav(const QTemporaryDir& folder, int16_t level) {
    const std::string path = folder.filePath("level.wav").toStdString();
    SF_INFO info{};
    info.samplerate = static_cast<int>(kRate);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << path;
    std::vector<short> frames(kRate / 20, level);
    sf_writef_short(file, frames.data(), static_cast<sf_count_t>(frames.size()));
    sf_close(file);
    return path;
}

size_t FirstAudible(const std::vector<int16_t>& samples, size_t from) {
    while (from < samples.size() && std::abs(samples[from]) <= kAudible) ++from;
    return from;
}

TEST(SideStreams, ABeepAndALoopedSoundCheckReachTheSink) {
    const char* monitor = std::getenv("SONIVEX_MONITOR_RAW");
    ASSERT_NE(monitor, nullptr) << "run under tests/e2e/with_pulse_sink.sh, which records the sink";
    static int argc = 1;
    static char name[] = "e2e_side_streams";
    static char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    InstallSoundBackend(std::make_unique<PortAudioBackend>("pulse"));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string level = WriteLevelWav(folder, 8192);

    ASSERT_EQ(Beep(1000, 300), TRUE);
    RunFor(700);
    ASSERT_EQ(sndPlaySoundA(level.c_str(), SND_ASYNC | SND_LOOP), TRUE);
    RunFor(800);
    sndPlaySoundA(nullptr, SND_ASYNC);
    StopBeeps();
    RunFor(300);

    const std::vector<int16_t> played = ReadSinkMonitor(monitor);
    // The beep: 0.3 s of a 1000 Hz sine at 0.3 of full scale, faded in and out. A new stream joins
    // a sink with rewinds by rewriting what the sink had run ahead, which the monitor had already
    // passed on as silence: the recording may lack the beep's first tens of milliseconds (more when
    // the sink resamples).
    const size_t beep = FirstAudible(played, 0);
    ASSERT_LT(beep + kRate, played.size()) << "no beep on the sink (" << played.size() << " samples)";
    size_t beepEnd = beep;
    for (size_t i = beep; i < beep + kRate * 3 / 10; ++i) {
        if (std::abs(played[i]) > kAudible) beepEnd = i;
    }
    EXPECT_NEAR(static_cast<double>(beepEnd - beep) / kRate, 0.25, 0.055) << "the beep's length in seconds";
    int crossings = 0;
    int peak = 0;
    for (size_t i = beep + 1; i <= beepEnd; ++i) {
        if ((played[i - 1] < 0) != (played[i] < 0)) ++crossings;
        // Where the monitor's copy starts, abruptly, a resampling sink rings above the level.
        if (i > beep + kRate / 20) peak = std::max(peak, std::abs(static_cast<int>(played[i])));
    }
    EXPECT_NEAR(crossings * static_cast<double>(kRate) / static_cast<double>(beepEnd - beep), 2000.0, 40.0)
        << "a 1000 Hz tone crosses zero twice a millisecond";
    EXPECT_NEAR(peak, 0.3 * 32767, 0.03 * 32767);
    const size_t afterBeep = beep + kRate * 32 / 100;  // past the fade
    for (size_t i = afterBeep; i < afterBeep + kRate / 10; ++i) {
        ASSERT_LE(std::abs(played[i]), kAudible) << "sound right after the beep, at " << i - beep;
    }

    // The sound check: the recording's one level, looped without a gap for as long as it plays
    // (0.8 s). Its start may be missing from the monitor, as the beep's was: the level is checked
    // over the 0.4 s before it stopped.
    const size_t sound = FirstAudible(played, afterBeep);
    ASSERT_LT(sound + kRate / 2, played.size()) << "no sound check on the sink";
    size_t soundEnd = sound;
    for (size_t i = sound; i < played.size(); ++i) {
        if (std::abs(played[i]) > kAudible) soundEnd = i;
    }
    ASSERT_GT(soundEnd, sound + kRate * 6 / 10) << "the sound check lasted " << soundEnd - sound << " samples";
    for (size_t i = soundEnd - kRate * 45 / 100; i < soundEnd - kRate / 20; ++i) {
        ASSERT_NEAR(played[i], 8192, 64) << "at " << soundEnd - i << " samples before the loop stopped";
    }
}

}  // namespace
