// --record: the WAV file holds every consumed sample bit for bit, and is a valid file while
// it is still being written.

#include "tests/platform_audio/AudioTestSupport.h"
#include "tests/platform_audio/TinyDisk.h"

#include "platform/wave/WavRecorder.h"
#include "platform/wave/WaveOutDevice.h"
#include "testing/ManualAudio.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

// What ReadWav found in a file: the header fields as libsndfile reports them, and the samples as
// 16-bit integers.
struct WavContents {
    SF_INFO info{};
    std::vector<int16_t> samples;
};

// Returns false if libsndfile cannot open the file, which lets a caller poll a file that is still
// being written. The buffer has room for one sample per frame, so the file must be mono.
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
        // The step 7919 is odd, so no value repeats within 65536 samples and a lost or shifted
        // sample shows. The first values are -32768 and -24849.
        first[i] = static_cast<int16_t>(static_cast<int>((i * 7919) % 65536) - 32768);  // both extremes
        second[i] = static_cast<int16_t>(32767 - static_cast<int>(i));
    }
    WAVEHDR a = HeaderOver(first), b = HeaderOver(second);
    for (WAVEHDR* header : {&a, &b}) {
        ASSERT_EQ(waveOutPrepareHeader(device, header, sizeof(WAVEHDR)), 0u);
        ASSERT_EQ(waveOutWrite(device, header, sizeof(WAVEHDR)), 0u);
    }
    // The two steps consume 1234 + 19200 = 20434 samples while only 19200 are queued, so the last
    // 1234 are silence and must be in the file too.
    ManualAudio::Advance(1234);  // silence included from here on
    ManualAudio::Advance(19200);
    const size_t total = 1234 + 19200;

    // The file is readable with its frame count current before the recorder stops.
    WavContents partial;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The file may lag behind Advance, so it is read again until it holds everything. After 10 s
    // the loop gives up and the size check below reports how far it came.
    while ((!ReadWav(path, partial) || partial.samples.size() < total) && std::chrono::steady_clock::now() < deadline) {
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
    // The reference is what the device consumed, not the two buffers, so the trailing silence is
    // compared as well.
    EXPECT_EQ(contents.samples, ManualAudio::Consumed());
    EXPECT_EQ(contents.samples.size(), total);
    EXPECT_EQ(WavRecorderDroppedSamples(), 0u);
}

// Where the "data" chunk's samples start and how many bytes its header claims; {0, 0} if none.
struct DataChunk {
    size_t offset = 0;
    uint32_t claimed = 0;
};

// Walks the chunks of the file by hand, because the test needs the size written in the header
// itself and not a reader's view of it.
DataChunk FindDataChunk(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The offset need not be aligned for a 32-bit read, hence memcpy. The bytes are taken in the
    // host's order, which matches the file's on a little-endian machine.
    auto le32 = [&bytes](size_t at) {
        uint32_t value = 0;
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    };
    // The first chunk follows the 12 bytes of "RIFF", size and "WAVE". Each has an 8-byte head,
    // and an odd-sized body is padded by one byte. A 16-byte chunk at 12 puts the next at 12 + 8 +
    // 16 = 36. The condition keeps both reads of the head inside the file.
    for (size_t at = 12; at + 8 <= bytes.size(); at += 8 + le32(at + 4) + (le32(at + 4) & 1)) {
        if (bytes.compare(at, 4, "data") == 0) return {at + 8, le32(at + 4)};
    }
    return {};
}

// Polls a condition for up to 10 s. It is asked once more at the end, so it must stay true once
// met and be harmless to repeat.
template <typename Done>
bool WaitFor(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// The disk fills up while the study plays: the failure is said at once (stderr and one notice
// to the device's window), and the file's header claims exactly the samples it holds, which
// are the first ones played.
TEST(WavRecorder, AFullDiskIsReportedAtOnceAndTheHeaderMatchesWhatWasWritten) {
    EnsureApplication();
    ManualAudio::Use();
    // Declared before the log and the device handle, so the disk is unmounted only after the test
    // has closed the device and stopped the recorder on the normal path.
    TinyDisk disk;
    ASSERT_TRUE(disk.Mounted()) << disk.error;
    const std::string path = disk.Path("played.wav");
    std::string error;
    ASSERT_TRUE(StartWavRecorder(path, error)) << error;
    MessageLog log;
    WAVEFORMATEX format = ProgramFormat();
    HWAVEOUT device = nullptr;
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, &log, 0, CALLBACK_WINDOW), 0u);
    std::vector<int16_t> first = Ramp(9600, -20000), second = Ramp(9600, 3000);
    WAVEHDR a = HeaderOver(first), b = HeaderOver(second);
    for (WAVEHDR* header : {&a, &b}) {
        ASSERT_EQ(waveOutPrepareHeader(device, header, sizeof(WAVEHDR)), 0u);
        ASSERT_EQ(waveOutWrite(device, header, sizeof(WAVEHDR)), 0u);
    }

    // The capture must begin before the disk can fill, since the message is printed when the write
    // fails.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 25; ++i) {  // 120 kB in 25 ms steps: far more than the disk holds
        ManualAudio::Advance(2400);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool failed = WaitFor([] { return !WavRecorderFailure().empty(); });
    // Sound goes on after the failure, with time for the recorder to react, so that a repeated
    // notice would be in the log before the count below.
    ManualAudio::Advance(9600);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Deliver();
    const std::string said = testing::internal::GetCapturedStderr();
    // Checked only after the capture has ended, because a failing ASSERT returns from the test and
    // would leave stderr captured.
    ASSERT_TRUE(failed) << "no failure after filling the disk";
    EXPECT_NE(said.find(path), std::string::npos) << said;
    EXPECT_NE(said.find(std::strerror(ENOSPC)), std::string::npos) << said;
    EXPECT_NE(WavRecorderFailure().find(std::strerror(ENOSPC)), std::string::npos) << WavRecorderFailure();
    std::vector<MessageLog::Entry> notices;
    std::copy_if(log.entries.begin(), log.entries.end(), std::back_inserter(notices),
                 [](const MessageLog::Entry& entry) { return entry.message == MM_WOM_FAILED; });
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].wParam, reinterpret_cast<WPARAM>(device));
    EXPECT_EQ(notices[0].lParam, WOM_FAILED_RECORDING);

    ASSERT_EQ(waveOutClose(device), 0u);
    StopWavRecorder();
    struct stat file {};
    ASSERT_EQ(stat(path.c_str(), &file), 0);
    const DataChunk data = FindDataChunk(path);
    ASSERT_GT(data.offset, 0u);
    // Everything after the chunk's head must be samples: a header claiming more or less than the
    // file holds fails here.
    EXPECT_EQ(data.claimed, static_cast<uint64_t>(file.st_size) - data.offset);
    WavContents contents;
    ASSERT_TRUE(ReadWav(path, contents));
    const std::vector<int16_t> played = ManualAudio::Consumed();
    // The file must reach past the first buffer yet stop short of what was played, which shows a
    // recording cut off midway. The upper bound also keeps std::equal inside the played samples.
    ASSERT_GT(contents.samples.size(), first.size());
    ASSERT_LT(contents.samples.size(), played.size());
    EXPECT_TRUE(std::equal(contents.samples.begin(), contents.samples.end(), played.begin()));
    // Samples lost to the full disk do not count as dropped.
    EXPECT_EQ(WavRecorderDroppedSamples(), 0u);
}

TEST(WavRecorder, AnUnwritablePathFailsWithTheReason) {
    std::string error;
    EXPECT_FALSE(StartWavRecorder("/nonexistent-folder/sub/played.wav", error));
    EXPECT_NE(error.find("/nonexistent-folder/sub/played.wav"), std::string::npos) << error;
    // A device that was never opened is enough to ask whether a recorder would accept a feed.
    WaveOutDevice probe;
    EXPECT_FALSE(ClaimWavRecorderFeed(probe)) << "nothing records after a failed start";
}

}  // namespace
