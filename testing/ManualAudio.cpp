// The tests' device: consumes samples only in ManualAudio::Advance, on the caller's thread.

#include "testing/ManualAudio.h"

#include "platform/wave/SoundBackend.h"
#include "platform/wave/WaveOutDevice.h"

#include <algorithm>
#include <mutex>

namespace {

class ManualOutput;

// Lives as long as the process, so samples can be read after their device is closed. The mutex
// guards every field here and each output's failed flag.
struct ManualState {
    std::mutex mutex;
    // Not owned: an output enters in its constructor and leaves in its destructor.
    std::vector<ManualOutput*> outputs;
    std::vector<int16_t> consumed;
    std::vector<ManualAudio::BeepCall> beeps;
    std::string soundCheckFile;
    MMRESULT failOpen = MMSYSERR_NOERROR;
    MMRESULT failPrepare = MMSYSERR_NOERROR;
    MMRESULT failWrite = MMSYSERR_NOERROR;
};

ManualState& State() {
    static ManualState state;
    return state;
}

// Reads the armed code and disarms it under one lock, so a failure hits one call only. With
// nothing armed it gives MMSYSERR_NOERROR, the call's success value.
MMRESULT Take(MMRESULT ManualState::*armed) {
    std::lock_guard lock(State().mutex);
    MMRESULT code = State().*armed;
    State().*armed = MMSYSERR_NOERROR;
    return code;
}

void Arm(MMRESULT ManualState::*armed, MMRESULT code) {
    std::lock_guard lock(State().mutex);
    State().*armed = code;
}

// Refuses a buffer when a failure is armed.
class ManualOutput final : public WaveOutput {
public:
    explicit ManualOutput(WaveOutDevice& device) : m_device(device) {
        std::lock_guard lock(State().mutex);
        State().outputs.push_back(this);
    }
    ~ManualOutput() override {
        std::lock_guard lock(State().mutex);
        auto& outputs = State().outputs;
        // The search cannot miss: the constructor put this pointer in and nothing else takes it
        // out.
        outputs.erase(std::find(outputs.begin(), outputs.end(), this));
    }
    WaveOutDevice& Device() { return m_device; }
    MMRESULT PrepareHeader(WAVEHDR&) override { return Take(&ManualState::failPrepare); }
    MMRESULT Write(WAVEHDR&) override { return Take(&ManualState::failWrite); }
    WaveOutDescription Describe() const override { return {"manual", ManualAudio::kDeviceName, ""}; }
    bool failed = false;  // guarded by the state's mutex

private:
    WaveOutDevice& m_device;
};

// Beeps and the sound check are kept, never played.
class ManualBackend final : public SoundBackend {
public:
    MMRESULT StartWaveOutput(WaveOutDevice& device, std::unique_ptr<WaveOutput>& output) override {
        // An armed failure returns before an output is made, so the caller's pointer stays
        // untouched and nothing is listed.
        if (MMRESULT code = Take(&ManualState::failOpen)) return code;
        output = std::make_unique<ManualOutput>(device);
        return MMSYSERR_NOERROR;
    }
    bool PlayTone(DWORD frequency, DWORD milliseconds) override {
        std::lock_guard lock(State().mutex);
        State().beeps.push_back({frequency, milliseconds});
        return true;
    }
    void StopTone() override {}
    bool PlaySound(const std::string& file, DecodedSound, bool) override {
        std::lock_guard lock(State().mutex);
        // The file name doubles as the playing flag: SoundCheckPlaying asks whether it is empty,
        // and StopSound clears it.
        State().soundCheckFile = file;
        return true;
    }
    void StopSound() override {
        std::lock_guard lock(State().mutex);
        State().soundCheckFile.clear();
    }
};

}  // namespace

namespace ManualAudio {

void Use() {
    InstallSoundBackend(std::make_unique<ManualBackend>());
    // The outputs list is not cleared with the rest, since open outputs take themselves out when
    // destroyed.
    std::lock_guard lock(State().mutex);
    State().consumed.clear();
    State().beeps.clear();
    State().soundCheckFile.clear();
    State().failOpen = State().failPrepare = State().failWrite = MMSYSERR_NOERROR;
    WaveOutUnderruns().store(0);
}

void Advance(size_t samples) {
    std::vector<ManualOutput*> outputs;
    {
        // The pointers are copied so that the mutex is free while devices render and post;
        // std::mutex is not recursive, so taking it again from there would deadlock. No output may
        // be destroyed before the loop below ends.
        std::lock_guard lock(State().mutex);
        for (ManualOutput* output : State().outputs) {
            if (!output->failed) outputs.push_back(output);
        }
    }
    std::vector<int16_t> played(samples);
    for (ManualOutput* output : outputs) {
        WaveOutDevice& device = output->Device();
        bool notify = RenderWaveOut(device, played.data(), samples);
        {
            std::lock_guard lock(State().mutex);
            // Blocks are appended one after another, not mixed: with two open devices,
            // Advance(100) adds 200 samples. They are stored before this device's notices go out,
            // so a receiver already finds them in Consumed.
            State().consumed.insert(State().consumed.end(), played.begin(), played.end());
        }
        if (notify) PostWaveOutNotices(device);
    }
}

void SoundCheckUnderflow() { CountSoundUnderflow(); }

void FailStreams() {
    std::vector<ManualOutput*> failing;
    {
        std::lock_guard lock(State().mutex);
        for (ManualOutput* output : State().outputs) {
            // A stream that failed earlier is not listed again, so a second call posts no second
            // failure for it.
            if (!output->failed) failing.push_back(output);
            output->failed = true;
        }
    }
    // The flags are set before the posts, so an Advance made in answer to one passes these devices
    // by.
    for (ManualOutput* output : failing) PostWaveOutFailure(output->Device(), WOM_FAILED_STREAM);
}

std::vector<int16_t> Consumed() {
    std::lock_guard lock(State().mutex);
    return State().consumed;
}

void FailNextOpen(MMRESULT code) { Arm(&ManualState::failOpen, code); }
void FailNextPrepare(MMRESULT code) { Arm(&ManualState::failPrepare, code); }
void FailNextWrite(MMRESULT code) { Arm(&ManualState::failWrite, code); }

unsigned long Underruns() { return WaveOutUnderrunCount(); }

std::vector<BeepCall> Beeps() {
    std::lock_guard lock(State().mutex);
    return State().beeps;
}

bool SoundCheckPlaying() {
    std::lock_guard lock(State().mutex);
    return !State().soundCheckFile.empty();
}

std::string SoundCheckFile() {
    std::lock_guard lock(State().mutex);
    return State().soundCheckFile;
}

}  // namespace ManualAudio
