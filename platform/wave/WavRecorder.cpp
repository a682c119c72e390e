#include "platform/wave/WavRecorder.h"

#include "platform/wave/WaveOutDevice.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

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
        m_head.store(head + n, std::memory_order_release);
        return n;
    }

    // Hands the consumer the longest run of samples that does not wrap.
    size_t Peek(const int16_t** run) const {
        size_t tail = m_tail.load(std::memory_order_relaxed);
        size_t head = m_head.load(std::memory_order_acquire);
        size_t start = tail & (kRingSamples - 1);
        *run = m_samples.get() + start;
        return std::min(head - tail, kRingSamples - start);
    }

    void Consume(size_t count) { m_tail.fetch_add(count, std::memory_order_release); }

private:
    std::unique_ptr<int16_t[]> m_samples;
    std::atomic<size_t> m_head{0};
    std::atomic<size_t> m_tail{0};
};

struct Recorder {
    std::string path;
    int fd = -1;
    SNDFILE* file = nullptr;
    SampleRing ring;
    std::thread writer;
    std::mutex wakeMutex;
    std::condition_variable wake;
    bool stopping = false;
    uint64_t written = 0;             // samples on disk; the writer's own
    std::atomic<bool> failed{false};  // a write failed: nothing more is written
};

std::atomic<Recorder*> g_recorder{nullptr};
std::atomic<uint64_t> g_dropped{0};

// The feeding device, told when a write fails. Claimed and released on the UI thread; the
// writer posts under the lock, so the device it posts for is still open.
std::mutex g_feedMutex;
WaveOutDevice* g_feeder = nullptr;

std::mutex g_failureMutex;
std::string g_failure;

void ReportWriteFailure(Recorder& recorder, const std::string& reason) {
    // Whatever the locale, a full stop.
    char seconds[32];
    const double length = static_cast<double>(recorder.written) / kWaveOutRate;
    *std::to_chars(seconds, seconds + sizeof seconds - 1, length, std::chars_format::fixed, 2).ptr = '\0';
    const std::string failure =
        "\"" + recorder.path + "\": " + reason + " (the recording ends after " + seconds + " s)";
    {
        std::lock_guard lock(g_failureMutex);
        g_failure = failure;
    }
    std::fprintf(stderr, "sonivex: --record: writing failed: %s\n", failure.c_str());
    std::lock_guard lock(g_feedMutex);
    if (g_feeder) PostWaveOutFailure(*g_feeder, WOM_FAILED_RECORDING);
}

// Writes what the ring holds. The first write that falls short ends the recording: libsndfile
// would count later blocks in the header although they never reach the disk.
void WriteAvailable(Recorder& recorder) {
    const int16_t* run;
    while (size_t n = recorder.ring.Peek(&run)) {
        if (!recorder.failed.load()) {
            errno = 0;
            const sf_count_t done = sf_write_short(recorder.file, run, static_cast<sf_count_t>(n));
            const int reason = errno;
            recorder.written += static_cast<uint64_t>(std::max<sf_count_t>(done, 0));
            if (done != static_cast<sf_count_t>(n)) {
                recorder.failed.store(true);
                ReportWriteFailure(recorder, reason ? std::strerror(reason) : sf_strerror(recorder.file));
            }
        }
        recorder.ring.Consume(n);
    }
}

void RunWriter(Recorder* recorder) {
    std::unique_lock lock(recorder->wakeMutex);
    while (!recorder->stopping) {
        recorder->wake.wait_for(lock, kWritePeriod);
        lock.unlock();
        WriteAvailable(*recorder);
        lock.lock();
    }
    lock.unlock();
    WriteAvailable(*recorder);
}

}  // namespace

bool StartWavRecorder(const std::string& path, std::string& error) {
    StopWavRecorder();
    SF_INFO info{};
    info.samplerate = kWaveOutRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // Created here and only here: an existing file (a link too) is never replaced, and no
    // other program can slip one in between a check and the open.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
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
        unlink(path.c_str());
        return false;
    }
    // The header is rewritten after every write: a valid file at every moment.
    sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    auto* recorder = new Recorder;
    recorder->path = path;
    recorder->fd = fd;
    recorder->file = file;
    recorder->writer = std::thread(RunWriter, recorder);
    g_dropped.store(0);
    {
        std::lock_guard lock(g_failureMutex);
        g_failure.clear();
    }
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
    sf_close(recorder->file);
    close(recorder->fd);
    g_recorder.store(nullptr);
    delete recorder;
}

bool ClaimWavRecorderFeed(WaveOutDevice& device) {
    std::lock_guard lock(g_feedMutex);
    if (!g_recorder.load() || g_feeder) return false;
    g_feeder = &device;
    return true;
}

void ReleaseWavRecorderFeed() {
    std::lock_guard lock(g_feedMutex);
    g_feeder = nullptr;
}

void FeedWavRecorder(const int16_t* samples, size_t count) {
    Recorder* recorder = g_recorder.load(std::memory_order_acquire);
    if (!recorder || recorder->failed.load(std::memory_order_relaxed)) return;
    size_t pushed = recorder->ring.Push(samples, count);
    if (pushed < count) g_dropped.fetch_add(count - pushed, std::memory_order_relaxed);
}

uint64_t WavRecorderDroppedSamples() { return g_dropped.load(); }

std::string WavRecorderFailure() {
    std::lock_guard lock(g_failureMutex);
    return g_failure;
}
