// The sound card through PortAudio: one output stream per wave device, open for the device's
// whole life, fed silence whenever nothing is queued (a stopped stream loses what it still
// held). The real-time callback only copies samples; a notifier thread posts the finished
// buffers, because posting allocates, and a watchdog thread posts MM_WOM_FAILED once the stream
// has stopped or failed. Beep's tone and the sound check play on float streams of their own.
// Every stream opens in one place, OpenStartedStream.
//
// Every call that may wait on a sound server (starting PortAudio, opening, starting and closing
// a stream, trying a format) runs on a thread of its own with a time limit (CallWithin). A call
// that overruns it is abandoned with its thread, the data its stream plays from is kept for good,
// and PortAudio is not called again in this run: the program goes on without sound. Once the
// wave device's stream is known dead, no new stream is opened (a beep plays nothing) and a close
// waits for it only briefly.
//
// How PortAudio's answers become the wave device's result codes:
//   PortAudio does not start, no output device exists, or (without --audio-device) the default
//   output is paNoDevice                                   -> MMSYSERR_NODRIVER (6)
//   --audio-device names no output device: unknown name, index out of range, or an input-only
//   device                                                 -> MMSYSERR_BADDEVICEID (2)
//   the device cannot take 96000 Hz, 16-bit, mono: paInvalidSampleRate,
//   paSampleFormatNotSupported or paInvalidChannelCount from Pa_IsFormatSupported or
//   Pa_OpenStream; never resampled, never another rate  -> WAVERR_BADFORMAT (32)
//   the device is busy: paDeviceUnavailable, or a host error EBUSY -> MMSYSERR_ALLOCATED (4)
//   paInsufficientMemory                                   -> MMSYSERR_NOMEM (7)
//   anything else                                          -> MMSYSERR_ERROR (1)

#include "platform/wave/PortAudioBackend.h"

#include "platform/wave/AudioDeviceRoute.h"
#include "platform/wave/SideSignals.h"
#include "platform/wave/SoundServer.h"
#include "platform/wave/TimeLimitedCall.h"
#include "platform/wave/WaveOutDevice.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A sound check in a format the device refuses plays mono at the wave device's rate instead.
constexpr int kFallbackRate = kWaveOutRate;
// Beep's stream closes this long after the last tone has ended.
constexpr int kToneIdleCloseMs = 1000;

// How the wave device's stream talks to the card. The device's own low-latency default (8.7 ms
// through ALSA's pulse plugin) runs dry now and then even on an idle machine, and every period
// costs a wake-up of this process and of the sound server: 10 ms periods and 20 ms of latency
// keep the stream whole at about 2 % of a core. A buffer's MM_WOM_DONE is posted within one
// period of its last sample leaving for the card.
constexpr double kWaveLatencySeconds = 0.020;
constexpr unsigned long kWavePeriodFrames = 960;
// The sound check and the beeps are not timed against anything: longer periods, fewer wake-ups.
constexpr double kSideLatencySeconds = 0.040;
constexpr double kSidePeriodSeconds = 0.020;
// The wave device's stream counts as failed once PortAudio has ended it (the sound server went
// away, the card was unplugged) or its callback has not run for half a second, which no
// scheduling hiccup of a 10 ms period explains. Checked ten times a second.
constexpr auto kStallLimit = std::chrono::milliseconds(500);
// Until the device has taken its first samples the callback may rest far longer: a new stream,
// and the one ALSA's pulse plugin makes anew after an underflow, waits behind what the sink had
// already queued while it was idle. A sink with rewinds takes back only as much as the new
// stream's own latency, so the rest of its idle buffer (2 s at most for PulseAudio's sinks)
// plays first and nothing of ours leaves before. A stream still waiting after twice that is dead.
constexpr auto kStartLimit = std::chrono::seconds(4);
constexpr auto kWatchPeriod = std::chrono::milliseconds(100);
// How long the sound server takes to settle its buffer for a new stream of ours.
constexpr auto kLatencySettleTime = std::chrono::seconds(1);
// What a call into PortAudio may take: far beyond a busy server's answer, short enough that a
// frozen one does not look like a hung program.
constexpr auto kPortAudioCallLimit = std::chrono::seconds(4);
// A stream known dead (the wave device's stream failed) is waited for this long at its close.
constexpr auto kDeadStreamCloseLimit = std::chrono::milliseconds(250);

int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool g_portAudioRunning = false;
// A call into PortAudio overran its limit: PortAudio is not called again (UI thread).
bool g_portAudioGivenUp = false;
// The wave device's stream was found dead: the server or the card is gone or frozen.
std::atomic<bool> g_outputFailed{false};

void GiveUpPortAudio(std::chrono::milliseconds limit) {
    if (g_portAudioGivenUp) return;
    g_portAudioGivenUp = true;
    std::fprintf(stderr,
                 "sonivex: PortAudio did not return within %.2f s (a sound server that does not answer?): "
                 "no sound from here on\n",
                 static_cast<double>(limit.count()) / 1000.0);
}

// `call` into PortAudio within `limit`; false when it overran it (PortAudio is then given up), or
// when PortAudio was given up before and `call` was not made.
bool PortAudioWithin(std::chrono::milliseconds limit, std::function<void()> call) {
    if (g_portAudioGivenUp) return false;
    if (CallWithin(limit, std::move(call))) return true;
    GiveUpPortAudio(limit);
    return false;
}

// What an abandoned stream may still play from stays here, reachable, for the rest of the run.
template <class T>
void KeepForGood(std::unique_ptr<T> kept) {
    static auto* keep = new std::vector<std::shared_ptr<void>>;
    if (kept) keep->push_back(std::shared_ptr<T>(std::move(kept)));
}

std::chrono::milliseconds CloseLimit() {
    return g_outputFailed.load() ? std::chrono::milliseconds(kDeadStreamCloseLimit) : kPortAudioCallLimit;
}

// While PortAudio probes its host APIs, ALSA and JACK print a page about absent cards and
// servers to stderr. None of it concerns the device we open, so it goes to /dev/null.
class QuietStderr {
public:
    QuietStderr() : m_saved(dup(STDERR_FILENO)) {
        int devNull = open("/dev/null", O_WRONLY);
        if (m_saved >= 0 && devNull >= 0) dup2(devNull, STDERR_FILENO);
        if (devNull >= 0) close(devNull);
    }
    ~QuietStderr() {
        if (m_saved < 0) return;
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int m_saved;
};

bool IsOutputDevice(PaDeviceIndex index) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    return info && info->maxOutputChannels > 0;
}

bool IsIndexText(const std::string& text) {
    if (text.empty() || text.size() > 6) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// paTimedOut when PortAudio did not start within its limit (it is then given up).
PaError EnsurePortAudio() {
    if (g_portAudioRunning) return paNoError;
    if (g_portAudioGivenUp) return paTimedOut;
    // A JACK client library that finds no server would otherwise try to start one.
    setenv("JACK_NO_START_SERVER", "1", 0);
    // ALSA's pulse devices connect to the server while PortAudio lists them.
    auto error = std::make_shared<PaError>(paTimedOut);
    bool returned;
    {
        QuietStderr quiet;
        returned = CallWithin(kPortAudioCallLimit, [error] { *error = Pa_Initialize(); });
    }
    if (!returned) {
        GiveUpPortAudio(kPortAudioCallLimit);
        return paTimedOut;
    }
    g_portAudioRunning = *error == paNoError;
    return *error;
}

// The device `name` (empty: the default output), or the failure code.
MMRESULT FindChosenDevice(const std::string& name, PaDeviceIndex& index) {
    if (PaError error = EnsurePortAudio()) {
        return error == paInsufficientMemory ? MMSYSERR_NOMEM : MMSYSERR_NODRIVER;
    }
    PaDeviceIndex count = Pa_GetDeviceCount();
    if (count <= 0) return MMSYSERR_NODRIVER;
    if (name.empty()) {
        index = Pa_GetDefaultOutputDevice();
        return index == paNoDevice ? MMSYSERR_NODRIVER : MMSYSERR_NOERROR;
    }
    for (PaDeviceIndex i = 0; i < count; ++i) {
        if (IsOutputDevice(i) && name == Pa_GetDeviceInfo(i)->name) {
            index = i;
            return MMSYSERR_NOERROR;
        }
    }
    if (IsIndexText(name)) {
        int wanted = std::atoi(name.c_str());
        if (wanted < count && IsOutputDevice(wanted)) {
            index = wanted;
            return MMSYSERR_NOERROR;
        }
    }
    return MMSYSERR_BADDEVICEID;
}

MMRESULT ResultOf(PaError error) {
    switch (error) {
        case paNoError: return MMSYSERR_NOERROR;
        case paInvalidSampleRate:
        case paSampleFormatNotSupported:
        case paInvalidChannelCount: return WAVERR_BADFORMAT;
        case paDeviceUnavailable: return MMSYSERR_ALLOCATED;
        case paInsufficientMemory: return MMSYSERR_NOMEM;
        case paUnanticipatedHostError: {
            const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo();
            if (host && (host->errorCode == -EBUSY || host->errorCode == EBUSY)) { return MMSYSERR_ALLOCATED; }
            return MMSYSERR_ERROR;
        }
        default: return MMSYSERR_ERROR;
    }
}

PaStreamParameters OutputParameters(PaDeviceIndex index, int channels, PaSampleFormat format, double latency) {
    PaStreamParameters parameters{};
    parameters.device = index;
    parameters.channelCount = channels;
    parameters.sampleFormat = format;
    parameters.suggestedLatency = std::max(latency, Pa_GetDeviceInfo(index)->defaultLowOutputLatency);
    return parameters;
}

// How a stream of ours talks to the card.
struct StreamShape {
    int channels;
    PaSampleFormat format;
    double rate;
    double latencySeconds;
    unsigned long periodFrames;
    PaStreamFlags flags;
};

PaError OpenStartedStreamNow(PaStream*& stream, PaDeviceIndex index, const StreamShape& shape,
                             PaStreamCallback* callback, PaStreamFinishedCallback* finished, void* userData) {
    stream = nullptr;
    PaStreamParameters parameters = OutputParameters(index, shape.channels, shape.format, shape.latencySeconds);
    if (PaError error = Pa_IsFormatSupported(nullptr, &parameters, shape.rate)) return error;
    PaStream* opened = nullptr;
    if (PaError error = Pa_OpenStream(&opened, nullptr, &parameters, shape.rate, shape.periodFrames, shape.flags,
                                      callback, userData)) {
        return error;
    }
    if (finished) Pa_SetStreamFinishedCallback(opened, finished);
    if (PaError error = Pa_StartStream(opened)) {
        Pa_CloseStream(opened);
        return error;
    }
    stream = opened;
    return paNoError;
}

// The one place where a stream of ours opens: on `index`, in `shape`, started, with `finished`
// (when given) called on PortAudio's thread once the stream has ended. On failure nothing stays
// open and `stream` is null. paTimedOut: the open overran its limit and was abandoned; the stream
// may still open later and play from `userData`, which must then stay for good.
PaError OpenStartedStream(PaStream*& stream, PaDeviceIndex index, const StreamShape& shape, PaStreamCallback* callback,
                          PaStreamFinishedCallback* finished, void* userData) {
    stream = nullptr;
    struct Opening {
        PaError error = paTimedOut;
        PaStream* stream = nullptr;
    };
    auto opening = std::make_shared<Opening>();
    if (!PortAudioWithin(kPortAudioCallLimit, [=] {
            opening->error = OpenStartedStreamNow(opening->stream, index, shape, callback, finished, userData);
        })) {
        return paTimedOut;
    }
    stream = opening->stream;
    return opening->error;
}

// Stops and closes `stream` within `limit`. False when PortAudio did not return in time (or was
// given up before): the stream may then still play from its callback's data, which must stay.
bool CloseStream(PaStream*& stream, std::chrono::milliseconds limit) {
    if (!stream) return true;
    PaStream* closing = stream;
    stream = nullptr;
    return PortAudioWithin(limit, [closing] {
        Pa_AbortStream(closing);
        Pa_CloseStream(closing);
    });
}

// What PortAudio says of the device `index`; whether it takes the wave format is asked apart.
AudioDeviceFacts FactsOf(PaDeviceIndex index) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    return {api ? api->name : "?", info->name, info->defaultSampleRate, ""};
}

constexpr StreamShape WaveShape() {
    return {1, paInt16, kWaveOutRate, kWaveLatencySeconds, kWavePeriodFrames, paClipOff | paDitherOff};
}

// The stream's thread: the tone's or the sound's next frames. The sound check's recording
// loops without a pause, so each time its stream runs out is a break in it.
template <class Signal>
int RenderSide(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
               PaStreamCallbackFlags flags, void* userData) {
    if constexpr (std::is_same_v<Signal, LoopedSound>) {
        if (flags & paOutputUnderflow) CountSoundUnderflow();
    }
    static_cast<Signal*>(userData)->Render(static_cast<float*>(output), frames);
    return paContinue;
}

// A started float stream that plays `signal` on the device `name`; null when the device is
// missing or refuses the format, or when its open was abandoned (`signal` then goes to
// KeepForGood, and `signal` is null).
template <class Signal>
PaStream* OpenSideStream(const std::string& name, double rate, int channels, std::unique_ptr<Signal>& signal) {
    PaDeviceIndex index = paNoDevice;
    if (FindChosenDevice(name, index)) return nullptr;
    const StreamShape shape{
        channels, paFloat32, rate, kSideLatencySeconds, static_cast<unsigned long>(rate * kSidePeriodSeconds),
        paNoFlag};
    PaStream* stream = nullptr;
    if (OpenStartedStream(stream, index, shape, &RenderSide<Signal>, nullptr, signal.get()) == paTimedOut) {
        KeepForGood(std::move(signal));
    }
    return stream;
}

class PortAudioOutput final : public WaveOutput {
public:
    explicit PortAudioOutput(WaveOutDevice& device) : m_device(device), m_notifier([this] { Notify(); }) {}

    ~PortAudioOutput() override { Stop(); }

    bool Stop() override {
        if (m_stopped) return m_closed;
        m_stopped = true;
        StopWatching();
        m_closed = CloseStream(m_stream, CloseLimit());
        // A frozen server holds the latency probe's question up to its time limit: with the
        // stream abandoned this output stays for good, and the probe ends on its own.
        if (m_latencyProbe.joinable()) {
            if (m_closed) {
                m_latencyProbe.join();
            } else {
                m_latencyProbe.detach();
            }
        }
        m_stop.store(true);
        m_pending.store(1);
        m_pending.notify_one();
        m_notifier.join();
        return m_closed;
    }

    // MMSYSERR_NOERROR, or the failure; `abandoned` when the open overran its limit and the
    // stream may still come to play from this output later.
    MMRESULT Start(PaDeviceIndex index, bool& abandoned) {
        m_index = index;
        if (PaError error = OpenStartedStream(m_stream, index, WaveShape(), &PortAudioOutput::Callback,
                                              &PortAudioOutput::OnStreamFinished, this)) {
            abandoned = error == paTimedOut;
            if (abandoned) m_closed = false;
            return error == paTimedOut ? MMSYSERR_ERROR : ResultOf(error);
        }
        // The grace starts once the stream runs. What the callback writes before the device has
        // taken anything only fills the stream's buffer (its latency, and a period or two more).
        m_lastCallback.store(SteadyNanoseconds());
        const PaStreamInfo* info = Pa_GetStreamInfo(m_stream);
        const double buffered = info ? info->outputLatency * kWaveOutRate : 0.0;
        m_fillFrames = static_cast<int64_t>(buffered) + 2 * static_cast<int64_t>(kWavePeriodFrames);
        m_watchdog = std::thread([this] { Watch(); });
        // Our stream shows up on a sound server as soon as it has started; the question has a
        // time limit, so a slow server delays the start by that much at most.
        m_route = RouteOfWaveStream(FactsOf(index), QuerySoundServer());
        if (m_route.reach == StreamReach::SoundServer) m_latencyProbe = std::thread([this] { ProbeLatency(); });
        return MMSYSERR_NOERROR;
    }

    double LatencySeconds() const override {
        const PaStreamInfo* info = m_stream ? Pa_GetStreamInfo(m_stream) : nullptr;
        return info ? info->outputLatency : 0.0;
    }

    WaveStreamRoute Route() const override {
        std::lock_guard lock(m_routeMutex);
        return m_route;
    }

    WaveOutDescription Describe() const override {
        const PaDeviceInfo* device = Pa_GetDeviceInfo(m_index);
        const PaHostApiInfo* api = device ? Pa_GetHostApiInfo(device->hostApi) : nullptr;
        return {"portaudio", device ? device->name : "", api ? api->name : ""};
    }

private:
    static int Callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags flags, void* userData) {
        auto* self = static_cast<PortAudioOutput*>(userData);
        self->m_lastCallback.store(SteadyNanoseconds(), std::memory_order_relaxed);
        const bool underflow = (flags & paOutputUnderflow) != 0;
        // After an underflow PortAudio has restarted the device: its buffer fills anew.
        if (underflow) self->m_framesSinceStart.store(0, std::memory_order_relaxed);
        self->m_framesSinceStart.fetch_add(static_cast<int64_t>(frames), std::memory_order_relaxed);
        if (RenderWaveOut(self->m_device, static_cast<int16_t*>(output), frames, underflow)) {
            self->m_pending.store(1, std::memory_order_release);
            self->m_pending.notify_one();
        }
        return paContinue;
    }

    // PortAudio's thread, when the stream has ended for whatever reason.
    static void OnStreamFinished(void* userData) { static_cast<PortAudioOutput*>(userData)->m_finished.store(true); }

    void Watch() {
        std::unique_lock lock(m_watchMutex);
        while (!m_watchWake.wait_for(lock, kWatchPeriod, [this] { return m_stopWatching; })) {
            const bool ended = m_finished.load();
            const bool taking = m_framesSinceStart.load(std::memory_order_relaxed) > m_fillFrames;
            const auto limit = taking ? std::chrono::nanoseconds(kStallLimit) : std::chrono::nanoseconds(kStartLimit);
            const bool stalled = SteadyNanoseconds() - m_lastCallback.load(std::memory_order_relaxed) > limit.count();
            if (!ended && !stalled) continue;
            std::fprintf(stderr, "sonivex: the sound output stopped working: %s\n",
                         ended ? "PortAudio ended its stream" : "its stream no longer runs");
            g_outputFailed.store(true);
            PostWaveOutFailure(m_device, WOM_FAILED_STREAM);
            return;
        }
    }

    // Right after the start the server's buffer for our stream is still filling (10 ms where it
    // will hold 30): its latencies are asked again once the stream has settled.
    void ProbeLatency() {
        {
            std::unique_lock lock(m_watchMutex);
            if (m_watchWake.wait_for(lock, kLatencySettleTime, [this] { return m_stopWatching; })) return;
        }
        const SoundServerReport report = QuerySoundServer();
        const SoundServerStream* ours = FindSoundServerStream(report, kWaveOutRate, 1, "s16le");
        if (!ours) return;
        std::lock_guard lock(m_routeMutex);
        m_route.stream = *ours;
    }

    void StopWatching() {
        {
            std::lock_guard lock(m_watchMutex);
            m_stopWatching = true;
        }
        m_watchWake.notify_all();
        if (m_watchdog.joinable()) m_watchdog.join();
    }

    void Notify() {
        for (;;) {
            m_pending.wait(0);
            if (m_stop.load()) return;
            m_pending.store(0);
            PostWaveOutNotices(m_device);
        }
    }

    WaveOutDevice& m_device;
    PaDeviceIndex m_index = paNoDevice;
    PaStream* m_stream = nullptr;
    mutable std::mutex m_routeMutex;
    WaveStreamRoute m_route;  // guarded by m_routeMutex once the probe runs
    std::thread m_latencyProbe;
    std::atomic<int> m_pending{0};
    std::atomic<bool> m_stop{false};
    std::thread m_notifier;
    std::atomic<int64_t> m_lastCallback{0};      // steady clock, nanoseconds
    std::atomic<int64_t> m_framesSinceStart{0};  // written since the device (re)started
    int64_t m_fillFrames = 0;                    // what the callback writes before the device takes anything
    std::atomic<bool> m_finished{false};
    std::mutex m_watchMutex;
    std::condition_variable m_watchWake;
    bool m_stopWatching = false;
    std::thread m_watchdog;
    bool m_stopped = false;
    bool m_closed = true;  // the stream closed in time, or never opened
};

// What --list-audio-devices needs to know of a device, the wave format tried on it.
AudioDeviceFacts DeviceFacts(PaDeviceIndex index) {
    AudioDeviceFacts device = FactsOf(index);
    const StreamShape wave = WaveShape();
    PaStreamParameters parameters = OutputParameters(index, wave.channels, wave.format, wave.latencySeconds);
    auto error = std::make_shared<PaError>(paTimedOut);
    bool returned = false;
    if (!g_portAudioGivenUp) {
        QuietStderr quiet;
        returned = CallWithin(kPortAudioCallLimit, [error, parameters] {
            *error = Pa_IsFormatSupported(nullptr, &parameters, kWaveOutRate);
        });
    }
    if (!returned) GiveUpPortAudio(kPortAudioCallLimit);
    if (*error) device.formatRefusal = Pa_GetErrorText(*error);
    return device;
}

}  // namespace

void ShutdownPortAudio() {
    if (!g_portAudioRunning) return;
    g_portAudioRunning = false;
    PortAudioWithin(kPortAudioCallLimit, [] { Pa_Terminate(); });
}

PortAudioBackend::PortAudioBackend(std::string device) : m_device(std::move(device)) {}

PortAudioBackend::~PortAudioBackend() {
    StopTone();
    StopSound();
}

MMRESULT PortAudioBackend::StartWaveOutput(WaveOutDevice& device, std::unique_ptr<WaveOutput>& output) {
    PaDeviceIndex index = paNoDevice;
    if (MMRESULT result = FindChosenDevice(m_device, index)) return result;
    auto started = std::make_unique<PortAudioOutput>(device);
    bool abandoned = false;
    if (MMRESULT result = started->Start(index, abandoned)) {
        // The stream may still come to pull from `device`: both must stay.
        if (abandoned) output = std::move(started);
        return result;
    }
    output = std::move(started);
    g_outputFailed.store(false);
    return MMSYSERR_NOERROR;
}

bool PortAudioBackend::PlayTone(DWORD frequency, DWORD milliseconds) {
    // A dead output would hold the beep's open for nothing.
    if (g_outputFailed.load()) return false;
    if (!m_toneStream) {
        auto tone = std::make_unique<ToneSignal>();
        m_toneStream = OpenSideStream(m_device, ToneSignal::kRate, 1, tone);
        if (!m_toneStream) return false;
        m_tone = std::move(tone);
    }
    m_tone->Request(frequency, milliseconds);
    // Closing the stream once the beeps are over needs the UI thread's event loop.
    if (!m_toneIdle && QCoreApplication::instance()) {
        m_toneIdle = std::make_unique<QTimer>();
        m_toneIdle->setSingleShot(true);
        QObject::connect(m_toneIdle.get(), &QTimer::timeout, [this] { StopTone(); });
    }
    if (m_toneIdle) m_toneIdle->start(static_cast<int>(std::min<DWORD>(milliseconds, 60000)) + kToneIdleCloseMs);
    return true;
}

void PortAudioBackend::StopTone() {
    if (!CloseStream(m_toneStream, CloseLimit())) KeepForGood(std::move(m_tone));
    m_tone.reset();
}

bool PortAudioBackend::PlaySound(const std::string& /*file*/, DecodedSound sound, bool loop) {
    if (g_outputFailed.load()) return false;
    auto playing = std::make_unique<LoopedSound>(std::move(sound), loop);
    const DecodedSound& own = playing->Sound();
    m_soundStream = OpenSideStream(m_device, own.rate, own.channels, playing);
    if (!m_soundStream && !g_portAudioGivenUp) {
        playing = std::make_unique<LoopedSound>(ToMono(own, kFallbackRate), loop);
        if (playing->Sound().frames.empty()) return false;
        m_soundStream = OpenSideStream(m_device, kFallbackRate, 1, playing);
    }
    if (!m_soundStream) return false;
    m_sound = std::move(playing);
    return true;
}

void PortAudioBackend::StopSound() {
    if (!CloseStream(m_soundStream, CloseLimit())) KeepForGood(std::move(m_sound));
    m_sound.reset();
}

int ListPortAudioDevices(FILE* out) {
    if (PaError error = EnsurePortAudio()) {
        if (error == paTimedOut) {
            std::fprintf(out,
                         "PortAudio does not start: it did not return within %d s (a sound server that does "
                         "not answer?)\n",
                         static_cast<int>(kPortAudioCallLimit.count()));
        } else {
            std::fprintf(out, "PortAudio does not start: %s\n", Pa_GetErrorText(error));
        }
        return 1;
    }
    PaDeviceIndex defaultOutput = Pa_GetDefaultOutputDevice();
    std::vector<AudioDeviceFacts> devices(Pa_GetDeviceCount());
    bool serverPluginListed = false;
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        if (!IsOutputDevice(i)) continue;
        devices[i] = DeviceFacts(i);
        serverPluginListed = serverPluginListed || IsSoundServerPlugin(devices[i]);
    }
    SoundServerReport server = QuerySoundServer();
    std::fprintf(out, "index\tname\thost API\tdefault rate\tdefault\treaches\truns at\tsink\n");
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        if (!IsOutputDevice(i)) continue;
        const AudioDeviceFacts& device = devices[i];
        AudioDeviceRoute route = RouteOfAudioDevice(device, serverPluginListed, server);
        std::fprintf(out, "%d\t%s\t%s\t%d Hz\t%s\t%s\t%s\t%s\n", i, device.name.c_str(), device.hostApi.c_str(),
                     static_cast<int>(device.defaultRate), i == defaultOutput ? "(default)" : "", route.reaches.c_str(),
                     route.rate.c_str(), route.sink.c_str());
    }
    std::fprintf(out, "null\tno sound card: paced by the clock, samples discarded\n");
    return 0;
}
