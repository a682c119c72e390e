// The two-buffer cycle in the real form on the manual device.
#include "tests/gui/StudyFixture.h"

#include "audio/SignalSynthesis.h"
#include "platform/wave/WavRecorder.h"
#include "tests/platform_audio/TinyDisk.h"

#include <ostream>

namespace {

// Drives the form's playback cycle: a header comes back when the device has played it, is refilled
// for the current state and is queued again. The manual device moves on by the amount a test asks
// for, so a test can act between two blocks and then compare consumed samples and header fields
// exactly. Faults are armed first and hit the next matching call. A watcher has to exist before
// the step whose box it should record.
class BufferCycleTest : public StudyFixture {};

// Works out the sweep's first blocks apart from the view. The record is copied, so the view's own
// position does not move, and the copy starts again at sample 0 even if the view has generated
// further. The sweep's limits must already be set in start. One GenerateSweepStep fills one block
// and carries the position on.
std::vector<int16_t> SweepSamples(const StudyRecord& start, int blocks) {
    StudyRecord record = start;
    record.m_nSweepSample = 0;
    std::vector<int16_t> samples(static_cast<size_t>(blocks) * kStreamBlockSamples);
    for (int b = 0; b < blocks; ++b) GenerateSweepStep(record, samples.data() + b * kStreamBlockSamples);
    return samples;
}

TEST_F(BufferCycleTest, StartUpPrimesBothHeadersWithSilence) {
    OpenStudy();
    EXPECT_TRUE(view->m_bDeviceOpen);
    EXPECT_EQ(view->m_mmResult, MMSYSERR_NOERROR);
    for (const WAVEHDR& header : view->m_WaveHdr) {
        EXPECT_EQ(header.dwBufferLength, 19200u);
        EXPECT_EQ(header.dwUser, static_cast<DWORD_PTR>(STATE_IDLE));
    }
    EXPECT_EQ(view->m_WaveHdr[0].lpData, reinterpret_cast<char*>(view->m_pSamples));
    // The second header's data begins 1536000 bytes in, 80 times the 19200 bytes queued here, so a
    // longer block such as the pip's does not run into it.
    EXPECT_EQ(view->m_WaveHdr[1].lpData, reinterpret_cast<char*>(view->m_pSamples) + 1536000);
    Play(2 * kStreamBlockSamples);
    const std::vector<int16_t> played = ManualAudio::Consumed();
    ASSERT_EQ(played.size(), 2u * kStreamBlockSamples);
    for (int16_t s : played) ASSERT_EQ(s, 0);
    EXPECT_TRUE(ManualAudio::SoundCheckPlaying());
    EXPECT_EQ(ManualAudio::SoundCheckFile().substr(ManualAudio::SoundCheckFile().rfind('/') + 1), "Melorin.wav");
}

TEST_F(BufferCycleTest, SweepStartResetsBothHeadersInQueueOrderAndRefillsThemWithTheSweep) {
    OpenStudy();
    Key(Qt::Key_1);
    Play(kStreamBlockSamples / 2);  // half of the first silence block has played
    // These 4800 samples of silence are cut off below. The comparison starts right after the
    // reset, so silence left from the old queue would shift the sweep and fail it.
    const size_t before = ManualAudio::Consumed().size();
    Key(Qt::Key_2);
    ASSERT_EQ(view->m_nState, STATE_RANGE_SWEEP);
    EXPECT_EQ(view->m_nSweepSample, 2 * kStreamBlockSamples);  // both came back and were refilled at once
    Play(2 * kStreamBlockSamples);
    std::vector<int16_t> played = ManualAudio::Consumed();
    played.erase(played.begin(), played.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(played, SweepSamples(*view, 2));
}

TEST_F(BufferCycleTest, PipIsQueuedWithItsStampAndItsReturnReleasesTheButton) {
    OpenStudy(std::vector<int>(200, 0));
    RunRangeTest();
    ASSERT_EQ(view->m_nSelDur, 0);
    Key(Qt::Key_3);
    ASSERT_EQ(view->m_nState, STATE_PLAY_PIP);
    view->m_btnPlayPip.SetCheck(BST_CHECKED);
    Play(kStreamBlockSamples);  // one silence block returns and is refilled with the pip
    const WAVEHDR* pip = nullptr;
    for (const WAVEHDR& header : view->m_WaveHdr) {
        if (header.dwUser == STATE_PLAY_PIP) pip = &header;
    }
    ASSERT_NE(pip, nullptr);
    EXPECT_EQ(pip->dwBufferLength, 22728u);
    // The request ends when the pip is queued, not when it has been heard: from here the stamp on
    // the header, not the state, marks the pip.
    EXPECT_EQ(view->m_nState, STATE_IDLE);
    EXPECT_EQ(view->m_nPrevState, STATE_PLAY_PIP);
    EXPECT_EQ(Check(view->m_btnPlayPip), BST_CHECKED);
    // 9600 + 11364 = 20964 samples run to the end of the pip, whose 22728 bytes are 11364 samples
    // of 16 bits.
    Play(kStreamBlockSamples + 11364);  // the other block, then the pip
    EXPECT_EQ(Check(view->m_btnPlayPip), BST_UNCHECKED);
    // pip points into the view's own array, so this reads the same header after its refill as an
    // ordinary block.
    EXPECT_NE(pip->dwUser, static_cast<DWORD_PTR>(STATE_PLAY_PIP));
    EXPECT_EQ(pip->dwBufferLength, 19200u);
}

struct SubmitFailure {
    // Picks the call that fails: true for preparing the header, false for writing it.
    bool prepare;
    MMRESULT code;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup and prints a case in words instead of raw
// bytes.
void PrintTo(const SubmitFailure& failure, std::ostream* out) {
    *out << (failure.prepare ? "prepare" : "write") << " fails with " << failure.code;
}

class SubmitFailureTest : public BufferCycleTest, public ::testing::WithParamInterface<SubmitFailure> {};

// The fault is armed after the start-up, whose own submissions would otherwise use it up. The
// header that fails is not queued again, and the stream lives on the other one.
TEST_P(SubmitFailureTest, ShowsTheMessageAndDropsOnlyThatBuffer) {
    const SubmitFailure failure = GetParam();
    OpenStudy();
    ModalBoxWatcher boxes;
    if (failure.prepare) {
        ManualAudio::FailNextPrepare(failure.code);
    } else {
        ManualAudio::FailNextWrite(failure.code);
    }
    Play(kStreamBlockSamples);  // header 0 returns; its resubmission fails
    ASSERT_TRUE(boxes.WaitForBoxes(1));
    EXPECT_EQ(boxes.Boxes()[0].text.toStdString(), failure.text);
    EXPECT_EQ(boxes.Boxes()[0].caption.toStdString(), "Ошибка на звуковой плате");
    EXPECT_FALSE(boxes.Boxes()[0].hasIcon);
    // Read before playing on, because the next successful submission overwrites it.
    EXPECT_EQ(view->m_mmResult, failure.code);
    // The other header keeps circulating alone.
    const size_t before = ManualAudio::Consumed().size();
    // One header goes round three times: 3 x 9600 = 28800 samples.
    Play(3 * kStreamBlockSamples);
    EXPECT_EQ(ManualAudio::Consumed().size() - before, 3u * kStreamBlockSamples);
    EXPECT_EQ(view->m_mmResult, MMSYSERR_NOERROR);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

// Codes 7 and 34 add an explanation; for a write failing with 2 the text stops after the blank
// line.
INSTANTIATE_TEST_SUITE_P(
    Failures, SubmitFailureTest,
    ::testing::Values(
        SubmitFailure{true, 7, "Не удалось приготовить pWaveHeader - LINE382.\n\nUnable to allocate or lock memory."},
        SubmitFailure{false, 34,
                      "Не удалось добавить звуковой буфер - waveOutAddBuffer.\n\nThe buffer pointed to by the pwh "
                      "parameter hasn't been prepared."},
        SubmitFailure{false, 2, "Не удалось добавить звуковой буфер - waveOutAddBuffer.\n\n"}));

struct OpenFailure {
    MMRESULT code;
    const char* text;
};

void PrintTo(const OpenFailure& failure, std::ostream* out) { *out << "open fails with " << failure.code; }

class OpenFailureTest : public BufferCycleTest, public ::testing::WithParamInterface<OpenFailure> {};

// The device is opened inside OpenStudy, so the fault and the watcher both have to be in place
// before it. A header length of 0 shows that the start-up ended before the buffers were primed.
TEST_P(OpenFailureTest, ShowsTheDetailAndEndsTheStartUp) {
    const OpenFailure failure = GetParam();
    ManualAudio::FailNextOpen(failure.code);
    ModalBoxWatcher boxes;
    OpenStudy();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text.toStdString(), failure.text);
    EXPECT_EQ(boxes.Boxes()[0].caption.toStdString(), "Ошибка на звуковой плате.\n\nПрограмму следует прервать.");
    EXPECT_TRUE(TheStudyEnvironment().startupFailed);
    EXPECT_EQ(view->m_nState, STATE_IDLE);  // nothing after the open ran
    EXPECT_FALSE(ManualAudio::SoundCheckPlaying());
    EXPECT_EQ(view->m_WaveHdr[0].dwBufferLength, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, OpenFailureTest,
    ::testing::Values(
        OpenFailure{4, "Не удалось открыть звуковое устройство.\n\nSpecified resource is already allocated."},
        OpenFailure{2, "Не удалось открыть звуковое устройство.\n\n Z - Specified device identifier is out of range."},
        OpenFailure{1, "Не удалось открыть звуковое устройство.\n\n"},
        OpenFailure{32,
                    "Не удалось открыть звуковое устройство.\n\n Z - Attempted to open with an unsupported "
                    "waveform-audio format."}));

// RefreshControls finishes the study and tries to close the device, but blocks are still queued
// and the close returns WAVERR_STILLPLAYING. The device stays open, and the next successful
// submission replaces that error.
TEST_F(BufferCycleTest, CompletionCloseIsRefusedAndTheNextRefillRecordsSuccess) {
    OpenStudy(std::vector<int>(200, 0));
    RunRangeTest();
    view->m_nTrialsDone = view->m_nTrialsTotal;  // as after the last answer
    view->RefreshControls();
    ASSERT_EQ(view->m_nState, STATE_FINISHED);
    EXPECT_EQ(view->m_mmResult, WAVERR_STILLPLAYING);
    Play(kStreamBlockSamples);
    EXPECT_EQ(view->m_mmResult, MMSYSERR_NOERROR);
    EXPECT_TRUE(view->m_bDeviceOpen);
}

// Both buffers are back but their notices are still queued when the last answer's refresh
// closes the device: the close goes through, and the two late notices must not touch the
// closed handle.
TEST_F(BufferCycleTest, ACompletionCloseThatSucceedsEndsTheRefills) {
    OpenStudy(std::vector<int>(200, 0));
    RunRangeTest();
    ModalBoxWatcher boxes;
    // Advance plays both blocks without letting the form handle their return; the later Play lets
    // the notices through.
    ManualAudio::Advance(2 * kStreamBlockSamples);
    view->m_nTrialsDone = view->m_nTrialsTotal;  // as after the last answer
    view->RefreshControls();
    ASSERT_EQ(view->m_mmResult, MMSYSERR_NOERROR);
    Play(2 * kStreamBlockSamples);
    CloseStudy();
    for (const ModalBoxWatcher::Box& box : boxes.Boxes()) ADD_FAILURE() << box.text.toStdString();
}

// --record onto a disk that fills up.
class FullDiskRecordingTest : public BufferCycleTest {
protected:
    // The study closes first, so the recorder is not stopped under a playing stream. The disk is a
    // member and outlives this call, so recording has ended before it goes.
    void TearDown() override {
        BufferCycleTest::TearDown();
        StopWavRecorder();
    }
    TinyDisk disk;
};

// One box says that the recording stopped and why, and the study goes on playing.
TEST_F(FullDiskRecordingTest, IsReportedOnceAndTheStudyGoesOn) {
    ASSERT_TRUE(disk.Mounted()) << disk.error;
    std::string error;
    ASSERT_TRUE(StartWavRecorder(disk.Path("study.wav"), error)) << error;
    OpenStudy();
    ModalBoxWatcher boxes;
    testing::internal::CaptureStderr();
    // The fourth block no longer fits. The wait gives the failure time to reach the window, and 12
    // rounds bound the loop if no box comes.
    for (int i = 0; i < 12 && boxes.Boxes().empty(); ++i) {  // the disk holds about 3.4 blocks
        PlayBlocks(1);
        QTest::qWait(30);
    }
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const std::string reason = WavRecorderFailure();
    EXPECT_NE(reason.find(disk.Path("study.wav")), std::string::npos) << reason;
    EXPECT_EQ(boxes.Boxes()[0].text.toStdString(),
              "Не удалось записать звук в файл записи: запись остановлена.\n\nВсё, что было записано до этого "
              "места, сохранено в файле. Исследование можно продолжать.\n\n" +
                  reason);
    EXPECT_EQ(boxes.Boxes()[0].caption.toStdString(), "Ошибка записи звука");
    EXPECT_FALSE(boxes.Boxes()[0].hasIcon);
    const size_t before = ManualAudio::Consumed().size();
    PlayBlocks(5);
    EXPECT_EQ(ManualAudio::Consumed().size() - before, 5u * kStreamBlockSamples);
    EXPECT_EQ(view->m_nState, STATE_SOUND_CHECK);
    CloseStudy();
    // Closing must not report the same failure again.
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_F(BufferCycleTest, TeardownOfAWorkingDeviceShowsNoMessage) {
    OpenStudy();
    Play(5 * kStreamBlockSamples);
    ModalBoxWatcher boxes;
    CloseStudy();
    EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
