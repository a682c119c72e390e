/*
 * Paces a wave device without a sound card: one thread renders a chunk, posts the notices that
 * follow from it, drops the samples and sleeps until the next chunk is due, until the output is
 * destroyed.
 */
#include "platform/wave/NullBackend.h"

#include "platform/wave/WaveOutDevice.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr size_t kChunkSamples = 240;  // 2.5 ms
constexpr auto kChunkTime = std::chrono::microseconds(2500);
// Further behind than this (a suspended machine, a stopped debugger) the clock starts afresh
// instead of catching up in a burst.
constexpr auto kMaxLag = std::chrono::milliseconds(200);
static_assert(kChunkSamples * 1000000 / kWaveOutRate == 2500);

class NullOutput final : public WaveOutput {
public:
    explicit NullOutput(WaveOutDevice& device) : m_device(device), m_thread([this] { Run(); }) {}
    ~NullOutput() override {
        m_stop.store(true);
        m_thread.join();
    }
    WaveOutDescription Describe() const override { return {"null", "null", ""}; }

private:
    void Run() {
        int16_t chunk[kChunkSamples];
        auto due = std::chrono::steady_clock::now();
        while (!m_stop.load()) {
            if (RenderWaveOut(m_device, chunk, kChunkSamples)) PostWaveOutNotices(m_device);
            // Counts on from the last deadline, not from the wake-up, so late sleeps don't add up:
            // when 50 ms behind, about 20 chunks run without a pause.
            due += kChunkTime;
            auto now = std::chrono::steady_clock::now();
            if (now - due > kMaxLag) due = now;
            std::this_thread::sleep_until(due);
        }
    }

    WaveOutDevice& m_device;
    std::atomic<bool> m_stop{false};
    // Declared last because the thread starts during construction and reads m_stop at once.
    std::thread m_thread;
};

}  // namespace

MMRESULT NullBackend::StartWaveOutput(WaveOutDevice& device, std::unique_ptr<WaveOutput>& output) {
    output = std::make_unique<NullOutput>(device);
    return MMSYSERR_NOERROR;
}
