// The waveOut calls on the manual device: result codes, queue order, resets, closing, underruns
// and failures on command.

#include "tests/platform_audio/AudioTestSupport.h"

#include "testing/ManualAudio.h"

#include <gtest/gtest.h>

namespace {

constexpr unsigned kHeaderSize = sizeof(WAVEHDR);

// Opens the manual device with a window that logs its notices. The open notice is delivered and
// cleared first, so entry 0 in a test is the first notice the test itself caused.
class WaveOutTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        ManualAudio::Use();
        WAVEFORMATEX format = ProgramFormat();
        ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, &log, 0, CALLBACK_WINDOW), 0u);
        Deliver();
        log.entries.clear();
    }

    void TearDown() override {
        // Null after a test that closed the device itself, or when opening failed.
        if (!device) return;
        // A close is refused while buffers are queued, so the reset comes first. Headers local to
        // the test body no longer exist by now, so each test must have its buffers back before it
        // ends.
        waveOutReset(device);
        waveOutClose(device);
        Deliver();
    }

    // Prepares and writes, as the program's submission does.
    void Submit(WAVEHDR& header) {
        // Preparing a prepared header changes nothing, so a returned header can be submitted again
        // as it is. A failing ASSERT leaves only this function, and the test goes on.
        ASSERT_EQ(waveOutPrepareHeader(device, &header, kHeaderSize), 0u);
        ASSERT_EQ(waveOutWrite(device, &header, kHeaderSize), 0u);
    }

    MessageLog log;
    HWAVEOUT device = nullptr;
};

// Opens its own device instead of using the fixture, which has already thrown the open notice
// away.
TEST(WaveOutOpen, PostsOpenAndCloseWithTheHandleAndForgetsTheHandleAfterClose) {
    EnsureApplication();
    ManualAudio::Use();
    MessageLog log;
    WAVEFORMATEX format = ProgramFormat();
    HWAVEOUT device = nullptr;
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, &log, 0, CALLBACK_WINDOW), 0u);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(log.entries.empty()) << "notifications are posted, not sent";
    Deliver();
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, MM_WOM_OPEN);
    EXPECT_EQ(log.entries[0].wParam, reinterpret_cast<WPARAM>(device));

    ASSERT_EQ(waveOutClose(device), 0u);
    Deliver();
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[1].message, MM_WOM_CLOSE);
    EXPECT_EQ(log.entries[1].wParam, reinterpret_cast<WPARAM>(device));

    WAVEHDR header{};
    EXPECT_EQ(waveOutPrepareHeader(device, &header, kHeaderSize), MMSYSERR_INVALHANDLE);
    // On an open device this unprepared header would give WAVERR_UNPREPARED, so the result shows
    // that the handle is checked first.
    EXPECT_EQ(waveOutWrite(device, &header, kHeaderSize), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutReset(device), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutUnprepareHeader(device, &header, kHeaderSize), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutClose(nullptr), MMSYSERR_INVALHANDLE);
}

TEST(WaveOutOpen, RefusesEveryFormatButTheProgramsOwn) {
    EnsureApplication();
    ManualAudio::Use();
    // Each row departs from the accepted format but is consistent in itself: stereo at 96000 Hz
    // has 4-byte frames and so 384000 bytes per second. The refusal is thus not owed to fields
    // that contradict each other.
    struct Case {
        const char* what;
        WAVEFORMATEX format;
    } cases[] = {
        {"44100 Hz", {WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0}},
        {"stereo", {WAVE_FORMAT_PCM, 2, 96000, 384000, 4, 16, 0}},
        {"8-bit", {WAVE_FORMAT_PCM, 1, 96000, 96000, 1, 8, 0}},
        {"not PCM", {3, 1, 96000, 192000, 2, 16, 0}},
    };
    for (const Case& c : cases) {
        MessageLog log;
        // Starts as a non-null value, so the check for null shows that a refused open clears the
        // handle.
        HWAVEOUT device = reinterpret_cast<HWAVEOUT>(&log);
        EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &c.format, &log, 0, CALLBACK_WINDOW), WAVERR_BADFORMAT) << c.what;
        EXPECT_EQ(device, nullptr) << c.what;
        Deliver();
        EXPECT_TRUE(log.entries.empty()) << c.what;
    }
}

TEST(WaveOutOpen, FailsOnCommandOnceWithTheArmedCode) {
    EnsureApplication();
    ManualAudio::Use();
    MessageLog log;
    WAVEFORMATEX format = ProgramFormat();
    HWAVEOUT device = nullptr;
    // One armed code fails one open. Each round arms the next, and the open after the loop, with
    // nothing armed, succeeds.
    for (MMRESULT code : {MMSYSERR_BADDEVICEID, MMSYSERR_ALLOCATED, MMSYSERR_ERROR}) {
        ManualAudio::FailNextOpen(code);
        EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, &log, 0, CALLBACK_WINDOW), code);
        EXPECT_EQ(device, nullptr);
    }
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, &log, 0, CALLBACK_WINDOW), 0u);
    Deliver();
    // A single open notice means that the three failed opens posted none.
    EXPECT_EQ(log.Messages(), std::vector<UINT>{MM_WOM_OPEN});
    EXPECT_EQ(waveOutClose(device), 0u);
}

TEST_F(WaveOutTest, PreparingAPreparedHeaderReturnsZeroAndChangesNothing) {
    std::vector<int16_t> samples(100);
    WAVEHDR header = HeaderOver(samples);
    ASSERT_EQ(waveOutPrepareHeader(device, &header, kHeaderSize), 0u);
    EXPECT_EQ(header.dwFlags, WHDR_PREPARED);
    // Set by hand to imitate a returned buffer: a second prepare must leave this flag alone too.
    header.dwFlags |= WHDR_DONE;  // as after a buffer came back
    WAVEHDR before = header;
    EXPECT_EQ(waveOutPrepareHeader(device, &header, kHeaderSize), 0u);
    EXPECT_EQ(header.dwFlags, before.dwFlags);
    EXPECT_EQ(header.lpData, before.lpData);
    EXPECT_EQ(header.dwBufferLength, before.dwBufferLength);
}

TEST_F(WaveOutTest, WritingAnUnpreparedOrAlreadyQueuedHeaderIsRefused) {
    std::vector<int16_t> samples(100);
    WAVEHDR header = HeaderOver(samples);
    EXPECT_EQ(waveOutWrite(device, &header, kHeaderSize), WAVERR_UNPREPARED);
    EXPECT_EQ(header.dwFlags, 0u);
    Submit(header);
    // A queued header can be neither written again nor unprepared. Both refusals must leave the
    // queue as it was, which the single notice below confirms.
    EXPECT_EQ(waveOutWrite(device, &header, kHeaderSize), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(device, &header, kHeaderSize), WAVERR_STILLPLAYING);
    ManualAudio::Advance(100);
    Deliver();
    EXPECT_EQ(log.Done(), std::vector<WAVEHDR*>{&header}) << "queued once, back once";
    // Allowed now that the buffer is back, and it clears the prepared flag.
    EXPECT_EQ(waveOutUnprepareHeader(device, &header, kHeaderSize), 0u);
    EXPECT_EQ(header.dwFlags & WHDR_PREPARED, 0u);
}

TEST_F(WaveOutTest, QueuedBuffersPlayBackToBackAndEachComesBackAfterItsLastSample) {
    std::vector<int16_t> first = Ramp(300, 1000);
    std::vector<int16_t> second = Ramp(200, -500);
    WAVEHDR a = HeaderOver(first);
    WAVEHDR b = HeaderOver(second);
    a.dwUser = 11;
    Submit(a);
    Submit(b);
    EXPECT_EQ(a.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);

    // One sample short of the first buffer's 300, so no notice may exist yet; the next single
    // sample completes it.
    ManualAudio::Advance(299);
    Deliver();
    EXPECT_TRUE(log.Done().empty());
    ManualAudio::Advance(1);
    EXPECT_TRUE(log.Done().empty()) << "posted, not sent";
    Deliver();
    ASSERT_EQ(log.Done(), std::vector<WAVEHDR*>{&a});
    EXPECT_EQ(log.entries[0].wParam, reinterpret_cast<WPARAM>(device));
    // The queue flag is gone and the done flag set, while the header stays prepared and dwUser is
    // untouched.
    EXPECT_EQ(a.dwFlags, WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(a.dwUser, 11u);

    // Plays the 200 samples of the second buffer and 50 of silence, which brings the total to 300
    // + 250 = 550.
    ManualAudio::Advance(250);
    Deliver();
    EXPECT_EQ(log.Done(), (std::vector<WAVEHDR*>{&a, &b}));

    std::vector<int16_t> expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    expected.resize(550, 0);  // then silence
    EXPECT_EQ(ManualAudio::Consumed(), expected);
}

TEST_F(WaveOutTest, ResetHandsEveryQueuedBufferBackAtOnceInQueueOrder) {
    std::vector<int16_t> s0 = Ramp(1000, 1), s1 = Ramp(1000, 2), s2 = Ramp(1000, 3);
    WAVEHDR h[3] = {HeaderOver(s0), HeaderOver(s1), HeaderOver(s2)};
    for (WAVEHDR& header : h) Submit(header);
    ManualAudio::Advance(400);  // into the first one

    ASSERT_EQ(waveOutReset(device), 0u);
    Deliver();
    EXPECT_EQ(log.Done(), (std::vector<WAVEHDR*>{&h[0], &h[1], &h[2]}));
    // Buffers that never started playing are marked done just like the one that was cut off.
    for (const WAVEHDR& header : h) EXPECT_EQ(header.dwFlags, WHDR_PREPARED | WHDR_DONE);

    // The device stays open, and a buffer written again plays from its own start.
    ManualAudio::Advance(100);
    // Still prepared from the first round, so it can go straight back into the queue.
    Submit(h[1]);
    ManualAudio::Advance(1000);
    Deliver();
    // Three notices from the reset and one from the buffer that was written again.
    EXPECT_EQ(log.Done().size(), 4u);
    std::vector<int16_t> consumed = ManualAudio::Consumed();
    // 400 samples before the reset, 100 of silence after it and 1000 of the rewritten buffer. The
    // 600 samples left in the first buffer are never played.
    ASSERT_EQ(consumed.size(), 1500u);
    EXPECT_EQ(std::vector<int16_t>(consumed.begin(), consumed.begin() + 400),
              std::vector<int16_t>(s0.begin(), s0.begin() + 400));
    EXPECT_EQ(std::vector<int16_t>(consumed.begin() + 400, consumed.begin() + 500), std::vector<int16_t>(100, 0));
    EXPECT_EQ(std::vector<int16_t>(consumed.begin() + 500, consumed.end()), s1);
}

TEST_F(WaveOutTest, CloseIsRefusedWhileABufferIsQueuedAndTheDeviceGoesOn) {
    std::vector<int16_t> samples(500, 7);
    WAVEHDR header = HeaderOver(samples);
    Submit(header);
    // The refusal must not disturb playback: the buffer still plays out below and comes back once.
    EXPECT_EQ(waveOutClose(device), WAVERR_STILLPLAYING);
    ManualAudio::Advance(500);
    Deliver();
    EXPECT_EQ(log.Done(), std::vector<WAVEHDR*>{&header});
    EXPECT_EQ(log.Messages(), std::vector<UINT>{MM_WOM_DONE}) << "no close after a refusal";
    EXPECT_EQ(waveOutClose(device), 0u);
    Deliver();
    EXPECT_EQ(log.Messages(), (std::vector<UINT>{MM_WOM_DONE, MM_WOM_CLOSE}));
    // Tells TearDown that there is nothing left to reset or close.
    device = nullptr;
}

TEST_F(WaveOutTest, PrepareAndWriteFailOnCommandAndAFailedWriteQueuesNothing) {
    std::vector<int16_t> samples(100, 1);
    WAVEHDR header = HeaderOver(samples);
    // Prepared up front, so that the armed failure below is seen to win over the shortcut for
    // prepared headers.
    ASSERT_EQ(waveOutPrepareHeader(device, &header, kHeaderSize), 0u);

    ManualAudio::FailNextPrepare(MMSYSERR_NOMEM);
    EXPECT_EQ(waveOutPrepareHeader(device, &header, kHeaderSize), MMSYSERR_NOMEM)
        << "even for a header that is already prepared";
    EXPECT_EQ(waveOutPrepareHeader(device, &header, kHeaderSize), 0u) << "once";

    ManualAudio::FailNextWrite(MMSYSERR_NODRIVER);
    EXPECT_EQ(waveOutWrite(device, &header, kHeaderSize), MMSYSERR_NODRIVER);
    // Twice the buffer's length, and all of it must be zeros: a sample of value 1 would mean the
    // failed write had queued the buffer.
    ManualAudio::Advance(200);
    Deliver();
    EXPECT_TRUE(log.Done().empty());
    EXPECT_EQ(ManualAudio::Consumed(), std::vector<int16_t>(200, 0));
    // Success here also shows that the failed write did not mark the header as queued, or this
    // would be WAVERR_STILLPLAYING.
    EXPECT_EQ(waveOutWrite(device, &header, kHeaderSize), 0u) << "once";
    // The header is this test's own: it must leave the queue before it goes.
    waveOutReset(device);
    // The notice carries a pointer to the header, so it is handled while the header still exists.
    Deliver();
}

TEST_F(WaveOutTest, AnUnderrunIsADrySpellAfterTheLastBufferPlayedOut) {
    std::vector<int16_t> samples(100, 5);
    WAVEHDR header = HeaderOver(samples);

    ManualAudio::Advance(1000);
    EXPECT_EQ(ManualAudio::Underruns(), 0u) << "nothing was ever queued";

    Submit(header);
    // Ends exactly on the buffer's last sample. The queue is empty but the device has not yet
    // asked for a sample it could not get, so this is no underrun.
    ManualAudio::Advance(100);
    Deliver();
    Submit(header);  // written again before the device wanted more
    ManualAudio::Advance(100);
    EXPECT_EQ(ManualAudio::Underruns(), 0u);

    // Two steps without data belong to the same dry spell and add one to the count, not two.
    ManualAudio::Advance(50);
    ManualAudio::Advance(50);
    EXPECT_EQ(ManualAudio::Underruns(), 1u) << "one per dry spell";

    Deliver();
    Submit(header);
    // 100 samples of sound and then 50 missing, which starts a second dry spell.
    ManualAudio::Advance(150);  // runs dry in the middle of a period
    EXPECT_EQ(ManualAudio::Underruns(), 2u);

    Deliver();
    Submit(header);
    ASSERT_EQ(waveOutReset(device), 0u);
    ManualAudio::Advance(500);
    EXPECT_EQ(ManualAudio::Underruns(), 2u) << "a reset empties the queue on purpose";
    // The count kept on the waveOut side must agree with the manual device's own.
    EXPECT_EQ(WaveOutUnderrunCount(), 2u);
}

}  // namespace

// Each dry spell is told once, after the finished buffer's own notice, with the dwUser that
// buffer had when it played: the program re-stamps a header as soon as it comes back.
TEST_F(WaveOutTest, EachDrySpellIsToldWithTheStampOfTheBufferThatPlayedOutLast) {
    std::vector<int16_t> first(100, 1), second(100, 2);
    WAVEHDR a = HeaderOver(first), b = HeaderOver(second);
    a.dwUser = 11;
    b.dwUser = 22;
    Submit(a);
    Submit(b);
    // 200 samples are queued, so the last 50 are missing and one underrun follows the two finished
    // buffers.
    ManualAudio::Advance(250);
    b.dwUser = 99;  // as the program's refill would, before the notices are handled
    Deliver();
    ASSERT_EQ(log.Messages(), (std::vector<UINT>{MM_WOM_DONE, MM_WOM_DONE, MM_WOM_UNDERRUN}));
    EXPECT_EQ(log.entries[2].wParam, reinterpret_cast<WPARAM>(device));
    // The stamp is 22, as it was when the buffer played: neither the later 99 nor the 11 of the
    // buffer before it.
    EXPECT_EQ(log.entries[2].lParam, 22);

    // Cleared so that the indices start over and entry 1 below is the new underrun.
    log.entries.clear();
    a.dwUser = 33;
    Submit(a);
    ManualAudio::Advance(100);
    Deliver();
    EXPECT_EQ(log.Messages(), (std::vector<UINT>{MM_WOM_DONE})) << "the queue is empty, but nothing was missed yet";
    // The first sample the device asks for and cannot get is what makes the dry spell.
    ManualAudio::Advance(1);
    Deliver();
    ASSERT_EQ(log.Messages(), (std::vector<UINT>{MM_WOM_DONE, MM_WOM_UNDERRUN}));
    EXPECT_EQ(log.entries[1].lParam, 33);

    log.entries.clear();
    // The reset returns the buffer before any of it has played, and the 500 samples of silence
    // after it must bring no underrun notice.
    Submit(a);
    ASSERT_EQ(waveOutReset(device), 0u);
    ManualAudio::Advance(500);
    Deliver();
    EXPECT_EQ(log.Messages(), (std::vector<UINT>{MM_WOM_DONE})) << "a reset empties the queue on purpose";
}
