// --record: the WAV file holds every consumed sample bit for bit, and is a valid file while
// it is still being written.

#include "AudioTestSupport.h"

#include "platform/AudioBackendManual.h"
#include "platform/WavRecorder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

struct WavContents {
    SF_INFO info{};
    std::vector<int16_t> samples;
};

bool ReadWav(const std::string& path, WavContents& contents) {
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &contents.info);
    if (!file) return false;
    contents.samples.resize(static_cast<size_t>(contents.info.frames));
    sf_readf_short(file, contents.samples.data(), contents.info.frames);
    sf_close(file);
    return true;
}

TEST(WavRecorder, HoldsEveryConsumedSampleBitForBitAndStaysValidWhileWriting) {
    EnsureApplication();
    ManualAudio::Use();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::string path = folder.filePath("played.wav").toStdString();
    std::string error;
    ASSERT_TRUE(StartWavRecorder(path, error)) << error;

    MessageLog log;
    WAVEFORMATEX format = ProgramFormat();
    HWAVEOUT device = nullptr;
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, &log, 0, CALLBACK_WINDOW), 0u);
    std::vector<int16_t> first(9600), second(9600);
    for (size_t i = 0; i < first.size(); ++i) {
        first[i] = static_cast<int16_t>(static_cast<int>((i * 7919) % 65536) - 32768);  // both extremes
        second[i] = static_cast<int16_t>(32767 - static_cast<int>(i));
    }
    WAVEHDR a = HeaderOver(first), b = HeaderOver(second);
    for (WAVEHDR* header : {&a, &b}) {
        ASSERT_EQ(waveOutPrepareHeader(device, header, sizeof(WAVEHDR)), 0u);
        ASSERT_EQ(waveOutWrite(device, header, sizeof(WAVEHDR)), 0u);
    }
    ManualAudio::Advance(1234);  // silence included from here on
    ManualAudio::Advance(19200);
    const size_t total = 1234 + 19200;

    // The file is readable with its frame count current before the recorder stops.
    WavContents partial;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((!ReadWav(path, partial) || partial.samples.size() < total) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(partial.samples.size(), total);

    ASSERT_EQ(waveOutClose(device), 0u);
    StopWavRecorder();
    WavContents contents;
    ASSERT_TRUE(ReadWav(path, contents));
    EXPECT_EQ(contents.info.samplerate, 96000);
    EXPECT_EQ(contents.info.channels, 1);
    EXPECT_EQ(contents.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(contents.samples, ManualAudio::Consumed());
    EXPECT_EQ(contents.samples.size(), total);
    EXPECT_EQ(WavRecorderDroppedSamples(), 0u);
}

TEST(WavRecorder, AnUnwritablePathFailsWithTheReason) {
    std::string error;
    EXPECT_FALSE(StartWavRecorder("/nonexistent-folder/sub/played.wav", error));
    EXPECT_NE(error.find("/nonexistent-folder/sub/played.wav"), std::string::npos) << error;
    EXPECT_FALSE(ClaimWavRecorderFeed()) << "nothing records after a failed start";
}

}  // namespace
