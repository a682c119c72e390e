/*
 * Records 16-bit mono samples to a WAV file while keeping disk writes off the feeding thread.
 * FeedWavRecorder copies samples into a lock-free ring, and a writer thread wakes about every 20
 * ms to drain it into libsndfile. StartWavRecorder ends any earlier recording before publishing a
 * new one through g_recorder. Feeding must have ceased before StopWavRecorder runs, because the
 * feeder uses the recorder's pointer without a lock.
 */
#include "platform/WavRecorder.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kRecordRate = 96000;
// Must stay a power of two, since positions are masked with kRingSamples - 1.
constexpr size_t kRingSamples = size_t{1} << 20;  // about 11 s: far more than a writer stall
constexpr auto kWritePeriod = std::chrono::milliseconds(20);

// Single producer (the feeding device thread), single consumer (the writer).
class SampleRing {
public:
    SampleRing() : m_samples(new int16_t[kRingSamples]) {}

    size_t Push(const int16_t* samples, size_t count) {
        size_t head = m_head.load(std::memory_order_relaxed);
        size_t tail = m_tail.load(std::memory_order_acquire);
        size_t room = kRingSamples - (head - tail);
        size_t n = std::min(room, count);
        for (size_t i = 0; i < n; ++i) m_samples[(head + i) & (kRingSamples - 1)] = samples[i];
        // Release order publishes the head only after the samples are in place, so Peek never
        // hands out unwritten ones.
        m_head.store(head + n, std::memory_order_release);
        return n;
    }

    // Hands the consumer the longest run of samples that does not wrap.
    size_t Peek(const int16_t** run) const {
        // With tail at 1048570 and head at 1048580, the first call gives the 6 samples up to the
        // ring's end; after Consume(6) the next gives the remaining 4 from index 0.
        size_t tail = m_tail.load(std::memory_order_relaxed);
        size_t head = m_head.load(std::memory_order_acquire);
        size_t start = tail & (kRingSamples - 1);
        *run = m_samples.get() + start;
        return std::min(head - tail, kRingSamples - start);
    }

    // Opens the room to Push, so call it only when the run from Peek is no longer needed.
    void Consume(size_t count) { m_tail.fetch_add(count, std::memory_order_release); }

private:
    std::unique_ptr<int16_t[]> m_samples;
    // Both counters only grow and are masked on access; their difference is the fill, which tells
    // a full ring from an empty one.
    std::atomic<size_t> m_head{0};
    std::atomic<size_t> m_tail{0};
};

struct Recorder {
    int fd = -1;
    SNDFILE* file = nullptr;
    SampleRing ring;
    std::thread writer;
    std::mutex wakeMutex;
    std::condition_variable wake;
    bool stopping = false;
};

std::atomic<Recorder*> g_recorder{nullptr};
std::atomic<bool> g_feedClaimed{false};
std::atomic<uint64_t> g_dropped{0};

void WriteAvailable(Recorder& recorder) {
    const int16_t* run;
    while (size_t n = recorder.ring.Peek(&run)) {
        sf_write_short(recorder.file, run, static_cast<sf_count_t>(n));
        recorder.ring.Consume(n);
    }
}

void RunWriter(Recorder* recorder) {
    std::unique_lock lock(recorder->wakeMutex);
    while (!recorder->stopping) {
        recorder->wake.wait_for(lock, kWritePeriod);
        // Unlocked during disk writes, so StopWavRecorder can set the flag without waiting for
        // them.
        lock.unlock();
        WriteAvailable(*recorder);
        lock.lock();
    }
    lock.unlock();
    // Picks up samples pushed after the loop's last pass.
    WriteAvailable(*recorder);
}

}  // namespace

bool StartWavRecorder(const std::string& path, std::string& error) {
    StopWavRecorder();
    SF_INFO info{};
    info.samplerate = kRecordRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // Created here and only here: an existing file (a link too) is never replaced, and no
    // other program can slip one in between a check and the open.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Saved at once, because building the message may change errno.
        const int reason = errno;
        if (reason == EEXIST) {
            error = "\"" + path + "\" exists already: a recording never replaces a file, name a new one";
        } else {
            error = "cannot write the recording \"" + path + "\": " + std::strerror(reason);
        }
        return false;
    }
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!file) {
        error = "cannot write the recording \"" + path + "\": " + sf_strerror(nullptr);
        close(fd);
        // O_EXCL proved that this call created the file, so no earlier recording is removed.
        unlink(path.c_str());
        return false;
    }
    // The header is rewritten after every write: a valid file at every moment.
    sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    auto* recorder = new Recorder;
    recorder->fd = fd;
    recorder->file = file;
    recorder->writer = std::thread(RunWriter, recorder);
    // Reset at the start rather than the stop, so the count stays readable after a recording ends.
    g_dropped.store(0);
    g_recorder.store(recorder);
    return true;
}

void StopWavRecorder() {
    Recorder* recorder = g_recorder.load();
    if (!recorder) return;
    {
        std::lock_guard lock(recorder->wakeMutex);
        recorder->stopping = true;
    }
    recorder->wake.notify_one();
    recorder->writer.join();
    // Only after the join, as the writer uses the file until then. SF_FALSE at opening left the
    // descriptor to us, hence the separate close.
    sf_close(recorder->file);
    close(recorder->fd);
    g_recorder.store(nullptr);
    delete recorder;
}

bool ClaimWavRecorderFeed() {
    if (!g_recorder.load()) return false;
    bool expected = false;
    // The exchange lets one claimant win; others get false until ReleaseWavRecorderFeed.
    return g_feedClaimed.compare_exchange_strong(expected, true);
}

void ReleaseWavRecorderFeed() { g_feedClaimed.store(false); }

void FeedWavRecorder(const int16_t* samples, size_t count) {
    Recorder* recorder = g_recorder.load(std::memory_order_acquire);
    if (!recorder) return;
    size_t pushed = recorder->ring.Push(samples, count);
    if (pushed < count) g_dropped.fetch_add(count - pushed, std::memory_order_relaxed);
}

uint64_t WavRecorderDroppedSamples() { return g_dropped.load(); }
