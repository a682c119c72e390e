// Through the real sound path: blocks played by the wave device on PortAudio's "pulse" device,
// refilled two at a time from MM_WOM_DONE as the program does, arrive at the sound server's
// null sink bit for bit. Runs under with_pulse_sink.sh, which records the sink's monitor.

#include "platform/wave/PortAudioBackend.h"
#include "platform/wave/WavRecorder.h"
#include "platform/wave/WaveOut.h"
#include "tests/e2e/SinkMonitor.h"
#include "tests/platform_audio/AudioTestSupport.h"

#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kBlockSamples = 9600;
constexpr int kBlocks = 40;

// Block k: pseudo-random samples over the whole 16-bit range, the very first one non-zero so
// that the recording can be aligned on it.
std::vector<int16_t> Block(int k) {
    std::vector<int16_t> block(kBlockSamples);
    uint32_t state = 2463534242u + static_cast<uint32_t>(k) * 2654435761u;
    for (int16_t& sample : block) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<int16_t>(state >> 16);
    }
    if (k == 0) block[0] = 12345;
    if (k == 1) {
        block[1] = -32768;
        block[2] = 32767;
    }
    return block;
}

std::vector<int16_t> AllBlocks() {
    std::vector<int16_t> all;
    for (int k = 0; k < kBlocks; ++k) {
        std::vector<int16_t> block = Block(k);
        all.insert(all.end(), block.begin(), block.end());
    }
    return all;
}

// The program's cycle in small: two headers, each refilled with the next block when it comes back.
class Player final : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != WindowMessageEvent::EventType()) return QObject::event(e);
        auto* m = static_cast<WindowMessageEvent*>(e);
        if (m->message() == MM_WOM_DONE) {
            ++returned;
            auto* header = reinterpret_cast<WAVEHDR*>(m->lParam());
            if (next < kBlocks) Submit(*header);
            if (returned == kBlocks) allBack.quit();
        }
        return true;
    }

    void Submit(WAVEHDR& header) {
        int index = static_cast<int>(&header - headers);
        buffers[index] = Block(next++);
        header.lpData = reinterpret_cast<char*>(buffers[index].data());
        header.dwBufferLength = static_cast<DWORD>(kBlockSamples * 2);
        EXPECT_EQ(waveOutPrepareHeader(device, &header, sizeof(WAVEHDR)), 0u);
        EXPECT_EQ(waveOutWrite(device, &header, sizeof(WAVEHDR)), 0u);
    }

    HWAVEOUT device = nullptr;
    WAVEHDR headers[2]{};
    std::vector<int16_t> buffers[2];
    int next = 0;
    int returned = 0;
    QEventLoop allBack;
};

// Runs the event loop for that long.
void RunFor(int milliseconds, QEventLoop& loop) {
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

std::vector<int16_t> ReadWav(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    std::vector<int16_t> samples(static_cast<size_t>(info.frames));
    sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

// Compares `expected` with `recorded` from its first non-zero sample on, and checks that
// silence follows.
void ExpectAlignedCopy(const std::vector<int16_t>& recorded, const std::vector<int16_t>& expected, const char* what) {
    size_t start = 0;
    while (start < recorded.size() && recorded[start] == 0) ++start;
    ASSERT_LT(start, recorded.size()) << what << ": nothing but silence (" << recorded.size() << " samples)";
    ASSERT_GE(recorded.size() - start, expected.size() + 4800)
        << what << ": too short after the first sound at " << start;
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(recorded[start + i], expected[i]) << what << ": first difference at played sample " << i << " (block "
                                                    << i / kBlockSamples << "), underruns " << WaveOutUnderrunCount();
    }
    for (size_t i = expected.size(); i < expected.size() + 4800; ++i) {
        ASSERT_EQ(recorded[start + i], 0) << what << ": sound after the last block at " << i;
    }
}

TEST(PulseSink, HoldsEveryBlockOfTheRefillCycleBitForBit) {
    const char* monitor = std::getenv("SONIVEX_MONITOR_RAW");
    ASSERT_NE(monitor, nullptr) << "run under tests/e2e/with_pulse_sink.sh, which records the sink";
    EnsureApplication();
    InstallSoundBackend(std::make_unique<PortAudioBackend>("pulse"));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::string recording = folder.filePath("played.wav").toStdString();
    std::string error;
    ASSERT_TRUE(StartWavRecorder(recording, error)) << error;

    Player player;
    WAVEFORMATEX format = ProgramFormat();
    MMRESULT opened = waveOutOpen(&player.device, WAVE_MAPPER, &format, &player, 0, CALLBACK_WINDOW);
    ASSERT_EQ(opened, 0u) << "PortAudio device \"pulse\" did not open";
    std::printf("reported output latency: %.1f ms\n", 1000.0 * WaveOutReportedLatencySeconds(player.device));
    // Silence first, as in the program, whose device opens long before its first sound: a sink
    // with rewinds takes a new stream in by rewriting what it had run ahead, and its monitor,
    // which had passed that on already, would lack the stream's first milliseconds.
    QEventLoop lead;
    RunFor(500, lead);
    player.Submit(player.headers[0]);
    player.Submit(player.headers[1]);

    RunFor(30000, player.allBack);
    ASSERT_EQ(player.returned, kBlocks) << "buffers stopped coming back";
    QEventLoop tail;
    RunFor(800, tail);  // the last block's way through the server to the monitor, then silence

    EXPECT_EQ(waveOutReset(player.device), 0u);
    EXPECT_EQ(waveOutClose(player.device), 0u);
    StopWavRecorder();
    // One: the cycle stops refilling after the last block, and the queue runs dry.
    EXPECT_EQ(WaveOutUnderrunCount(), 1u);

    std::vector<int16_t> expected = AllBlocks();
    if (SinkResamples()) {
        // The blocks as one sound without a millisecond's gap, and as long.
        const SoundStretch heard = LastSoundStretch(ReadSinkMonitor(monitor), 100, 4800);
        EXPECT_LT(heard.longestQuiet, 96u) << "a gap in the blocks at the sink";
        EXPECT_NEAR(static_cast<double>(heard.end - heard.start), static_cast<double>(expected.size()), 960.0);
    } else {
        ExpectAlignedCopy(ReadSinkMonitor(monitor), expected, "sink monitor");
    }
    ExpectAlignedCopy(ReadWav(recording), expected, "--record file");
}

TEST(PulseSink, AnUnknownDeviceNameIsABadDeviceId) {
    EnsureApplication();
    InstallSoundBackend(std::make_unique<PortAudioBackend>("no such device"));
    WAVEFORMATEX format = ProgramFormat();
    HWAVEOUT device = nullptr;
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, nullptr, 0, CALLBACK_WINDOW), MMSYSERR_BADDEVICEID);
    InstallSoundBackend(std::make_unique<PortAudioBackend>("999"));
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, nullptr, 0, CALLBACK_WINDOW), MMSYSERR_BADDEVICEID);
}

}  // namespace
