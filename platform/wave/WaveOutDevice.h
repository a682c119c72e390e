#pragma once
// The inside of an open wave device, shared by the waveOut calls (UI thread) and the backend
// that pulls its samples (the device thread).

#include "platform/wave/SoundBackend.h"
#include "platform/wave/WaveOut.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

struct WaveOutDevice {
    HWND window = nullptr;  // null: nobody is notified
    bool recorded = false;  // this device feeds the --record file

    // Held briefly by the device thread and the waveOut calls; guards everything below it.
    std::mutex queueMutex;
    WAVEHDR* queueHead = nullptr;  // queued headers, linked through lpNext, in play order
    WAVEHDR* queueTail = nullptr;
    DWORD headBytesPlayed = 0;
    WAVEHDR* doneHead = nullptr;  // played out, MM_WOM_DONE not yet posted
    WAVEHDR* doneTail = nullptr;
    bool drainedByPlayout = false;  // the last buffer played out and no write came since
    DWORD_PTR lastPlayedUser = 0;   // the dwUser of the last buffer that played out
    // Dry spells not posted yet, as the dwUser that MM_WOM_UNDERRUN carries. One comes at most
    // per write or per device period, and the notifier posts them within a period: a burst that
    // fills every slot before then is still counted, but told only up to here.
    static constexpr size_t kDrySpellSlots = 32;
    DWORD_PTR drySpells[kDrySpellSlots] = {};
    size_t drySpellCount = 0;

    // Taken around posting MM_WOM_DONE so that the device's notifications and those of
    // waveOutReset leave in queue order.
    std::mutex postMutex;

    std::atomic<unsigned> failuresPosted{0};  // the WOM_FAILED_* kinds posted, as bits

    std::unique_ptr<WaveOutput> output;
};

// Device thread: fills `out` with the next `count` samples (silence where nothing is queued).
// `cardRanOut`: the sound card reports an output underflow since the last call, a dry spell of
// its own. Returns true when a buffer finished or a dry spell began, so PostWaveOutNotices has
// work. Allocates nothing and never blocks for longer than a waveOut call holds queueMutex.
bool RenderWaveOut(WaveOutDevice& device, int16_t* out, size_t count, bool cardRanOut = false);

// Posts MM_WOM_DONE for every buffer finished since the last call, in play order, then
// MM_WOM_UNDERRUN for every dry spell since. Not for a real-time thread (posting allocates).
void PostWaveOutNotices(WaveOutDevice& device);

// Posts MM_WOM_FAILED with `kind` (WOM_FAILED_*) unless that kind was posted for the device
// before. Any thread but a real-time one.
void PostWaveOutFailure(WaveOutDevice& device, LPARAM kind);

// The count WaveOutUnderrunCount reads. The layer only adds to it; the tests' device sets it
// back to zero.
std::atomic<unsigned long>& WaveOutUnderruns();

// Program end: stops and frees every device still open, without notifying anybody.
void CloseAllWaveOutDevicesQuietly();
