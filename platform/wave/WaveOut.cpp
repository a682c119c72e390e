// The waveOut calls: a queue of headers per device, played back to back by the backend's
// device thread (RenderWaveOut), with each finished header posted back to the opening window.

#include "platform/wave/WaveOut.h"

#include "platform/wave/SoundBackend.h"
#include "platform/wave/WavRecorder.h"
#include "platform/wave/WaveOutDevice.h"
#include "platform/wave/WaveOutPath.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The dry spells the program judged to be breaks.
std::atomic<unsigned long> g_breaks{0};

// Open devices; a handle is valid while it is listed here. Used from the UI thread only. Never
// destroyed: an exit() from inside the event loop still closes devices after static teardown began.
std::vector<WaveOutDevice*>& OpenDevices() {
    static auto* devices = new std::vector<WaveOutDevice*>;
    return *devices;
}

// A device whose output could not be stopped for sure (its sound server froze) may still be
// written by the back end: it stays allocated, and reachable, for the rest of the run.
void KeepForGood(WaveOutDevice* device) {
    static auto* kept = new std::vector<WaveOutDevice*>;
    kept->push_back(device);
}

// Stops and frees the device's output; false when the output could not confirm it stopped.
bool StopOutput(WaveOutDevice& device) {
    // A device without an output counts as stopped. On false the output stays attached, so keeping
    // the device also keeps what may still be using it.
    if (device.output && !device.output->Stop()) return false;
    device.output.reset();
    return true;
}

WaveOutDevice* FindDevice(HWAVEOUT hwo) {
    auto& devices = OpenDevices();
    // Only pointer values are compared, so a null handle or one already closed is looked up
    // without being dereferenced.
    auto it = std::find(devices.begin(), devices.end(), hwo);
    return it == devices.end() ? nullptr : *it;
}

// Every field but cbSize has to match exactly; the byte rate, for instance, must be 2 * 96000 =
// 192000.
bool IsProgramFormat(const WAVEFORMATEX& format) {
    return format.wFormatTag == WAVE_FORMAT_PCM && format.nChannels == 1 && format.nSamplesPerSec == kWaveOutRate &&
           format.wBitsPerSample == 16 && format.nBlockAlign == 2 && format.nAvgBytesPerSec == 2 * kWaveOutRate;
}

// Two bytes make a sample; with an odd length the last byte is not played (5 bytes give 2
// samples).
DWORD SamplesOf(const WAVEHDR& header) { return header.dwBufferLength / 2; }

// Call with queueMutex held. This overwrites lpNext, so a caller walking the queue must read the
// link first. WHDR_PREPARED stays set, which lets the program write the header again without
// preparing it anew.
void AppendDone(WaveOutDevice& device, WAVEHDR* header) {
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    header->lpNext = nullptr;
    if (device.doneTail) {
        device.doneTail->lpNext = header;
    } else {
        device.doneHead = header;
    }
    device.doneTail = header;
}

// Takes the finished headers off the device; the caller posts them.
WAVEHDR* TakeDone(WaveOutDevice& device) {
    // Needs queueMutex too. Once detached, the list belongs to the caller alone and can be walked
    // without the lock.
    WAVEHDR* list = device.doneHead;
    device.doneHead = device.doneTail = nullptr;
    return list;
}

void PostDoneList(WaveOutDevice& device, WAVEHDR* list) {
    while (list) {
        // Read the link first: once posted, the header belongs to the program again.
        WAVEHDR* next = list->lpNext;
        PostMessage(device.window, MM_WOM_DONE, reinterpret_cast<WPARAM>(&device), reinterpret_cast<LPARAM>(list));
        list = next;
    }
}

bool IsHeaderArgument(const WAVEHDR* header, unsigned headerSize) { return header && headerSize >= sizeof(WAVEHDR); }

// Under queueMutex: one more dry spell, told later with `user`.
void NoteDrySpell(WaveOutDevice& device, DWORD_PTR user) {
    // The count rises even when the slots are full: a 33rd dry spell before the next posting is
    // counted but gets no message.
    WaveOutUnderruns().fetch_add(1, std::memory_order_relaxed);
    if (device.drySpellCount < WaveOutDevice::kDrySpellSlots) device.drySpells[device.drySpellCount++] = user;
}

// True when there is something to post.
bool FillFromQueue(WaveOutDevice& device, int16_t* out, size_t count, bool cardRanOut) {
    std::lock_guard lock(device.queueMutex);
    bool notify = false;
    if (cardRanOut) {
        // Has to come before the loop, which moves the queue head: the underflow is charged to the
        // buffer playing when the card reported it, or to the last one finished if the queue is
        // empty.
        NoteDrySpell(device, device.queueHead ? device.queueHead->dwUser : device.lastPlayedUser);
        notify = true;
    }
    // One request may span several buffers. With count 480, 200 samples left in the head and 1000
    // in the next, the first pass copies 200 and finishes the head; the second copies 280 and
    // leaves headBytesPlayed at 560.
    while (count > 0) {
        WAVEHDR* head = device.queueHead;
        if (!head) {
            std::memset(out, 0, count * sizeof(int16_t));
            // Clearing the flag makes a long silence count once, not once per call. A queue that
            // empties exactly at the end of a request is not yet dry; that is decided here, when a
            // later sample is needed and nothing has been written.
            if (device.drainedByPlayout) {
                NoteDrySpell(device, device.lastPlayedUser);
                device.drainedByPlayout = false;
                notify = true;
            }
            break;
        }
        DWORD playedSamples = device.headBytesPlayed / 2;
        size_t left = SamplesOf(*head) - playedSamples;
        size_t now = std::min(left, count);
        std::memcpy(out, head->lpData + device.headBytesPlayed, now * sizeof(int16_t));
        out += now;
        count -= now;
        device.headBytesPlayed += static_cast<DWORD>(now * 2);
        // A buffer without a whole sample has left == 0, so it finishes at once and the loop goes
        // on to the next with count unchanged.
        if (now == left) {
            // Unlink before AppendDone, which clears lpNext and would lose the rest of the queue.
            device.queueHead = head->lpNext;
            if (!device.queueHead) {
                device.queueTail = nullptr;
                device.drainedByPlayout = true;
            }
            // Copied now because the program may change or free the header once its MM_WOM_DONE is
            // posted.
            device.lastPlayedUser = head->dwUser;
            device.headBytesPlayed = 0;
            AppendDone(device, head);
            notify = true;
        }
    }
    return notify;
}

}  // namespace

bool RenderWaveOut(WaveOutDevice& device, int16_t* out, size_t count, bool cardRanOut) {
    bool notify = FillFromQueue(device, out, count, cardRanOut);
    // Runs after the fill and outside queueMutex, so the recording gets exactly the samples handed
    // to the output, silence included.
    if (device.recorded) FeedWavRecorder(out, count);
    return notify;
}

void PostWaveOutNotices(WaveOutDevice& device) {
    // Held from taking the list until the last message is posted; otherwise a waveOutReset in
    // between could post later buffers first. The order is postMutex, then queueMutex, here and in
    // waveOutReset.
    std::lock_guard post(device.postMutex);
    WAVEHDR* list;
    DWORD_PTR drySpells[WaveOutDevice::kDrySpellSlots];
    size_t drySpellCount;
    {
        // Only the copying happens under queueMutex, so the device thread does not wait while
        // messages are posted.
        std::lock_guard lock(device.queueMutex);
        list = TakeDone(device);
        drySpellCount = device.drySpellCount;
        std::copy_n(device.drySpells, drySpellCount, drySpells);
        device.drySpellCount = 0;
    }
    PostDoneList(device, list);
    for (size_t i = 0; i < drySpellCount; ++i) {
        PostMessage(device.window, MM_WOM_UNDERRUN, reinterpret_cast<WPARAM>(&device),
                    static_cast<LPARAM>(drySpells[i]));
    }
}

void PostWaveOutFailure(WaveOutDevice& device, LPARAM kind) {
    const unsigned bit = 1u << kind;
    // fetch_or returns the earlier bits, so of two threads reporting the same kind only one posts.
    // WOM_FAILED_STREAM (1) uses bit value 2, WOM_FAILED_RECORDING (2) bit value 4.
    if (device.failuresPosted.fetch_or(bit) & bit) return;
    PostMessage(device.window, MM_WOM_FAILED, reinterpret_cast<WPARAM>(&device), kind);
}

std::atomic<unsigned long>& WaveOutUnderruns() {
    static std::atomic<unsigned long> count{0};
    return count;
}

unsigned long WaveOutUnderrunCount() { return WaveOutUnderruns().load(); }

void WaveOutCountBreak() { g_breaks.fetch_add(1, std::memory_order_relaxed); }

unsigned long WaveOutBreakCount() { return g_breaks.load(); }

MMRESULT waveOutOpen(HWAVEOUT* phwo, unsigned deviceId, const WAVEFORMATEX* format, HWND window, DWORD_PTR /*instance*/,
                     DWORD flags) {
    if (!phwo || !format) return MMSYSERR_INVALPARAM;
    *phwo = nullptr;
    if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
    if (flags != CALLBACK_WINDOW && flags != CALLBACK_NULL) return MMSYSERR_NOTSUPPORTED;
    if (!IsProgramFormat(*format)) return WAVERR_BADFORMAT;

    auto* device = new (std::nothrow) WaveOutDevice;
    if (!device) return MMSYSERR_NOMEM;
    device->window = flags == CALLBACK_WINDOW ? window : nullptr;
    // Must be settled before the output starts, because RenderWaveOut reads the flag on the device
    // thread without a lock.
    device->recorded = ClaimWavRecorderFeed(*device);
    if (MMRESULT result = TheSoundBackend().StartWaveOutput(*device, device->output)) {
        if (device->recorded) ReleaseWavRecorderFeed();
        // An output left behind by a failed start may still refer to the device, so the device is
        // not freed.
        if (device->output) {
            KeepForGood(device);
        } else {
            delete device;
        }
        return result;
    }
    OpenDevices().push_back(device);
    *phwo = device;
    PostMessage(device->window, MM_WOM_OPEN, reinterpret_cast<WPARAM>(device), 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* header, unsigned headerSize) {
    WaveOutDevice* device = FindDevice(hwo);
    if (!device) return MMSYSERR_INVALHANDLE;
    if (!IsHeaderArgument(header, headerSize)) return MMSYSERR_INVALPARAM;
    if (MMRESULT refused = device->output->PrepareHeader(*header)) return refused;
    // The flags of a queued header are also changed by the device thread, in AppendDone.
    std::lock_guard lock(device->queueMutex);
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* header, unsigned headerSize) {
    WaveOutDevice* device = FindDevice(hwo);
    if (!device) return MMSYSERR_INVALHANDLE;
    if (!IsHeaderArgument(header, headerSize)) return MMSYSERR_INVALPARAM;
    // The output's own refusal comes ahead of the flag checks and leaves the queue untouched.
    if (MMRESULT refused = device->output->Write(*header)) return refused;
    std::lock_guard lock(device->queueMutex);
    if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    // Queued twice, the header would link to itself.
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    header->lpNext = nullptr;
    if (device->queueTail) {
        device->queueTail->lpNext = header;
    } else {
        device->queueHead = header;
    }
    device->queueTail = header;
    // A write that arrives before the device needs another sample cancels the pending dry spell:
    // the sound went on without a gap.
    device->drainedByPlayout = false;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT hwo) {
    WaveOutDevice* device = FindDevice(hwo);
    if (!device) return MMSYSERR_INVALHANDLE;
    std::lock_guard post(device->postMutex);
    WAVEHDR* list;
    {
        std::lock_guard lock(device->queueMutex);
        // Behind any finished ones not yet posted: those played first.
        for (WAVEHDR* header = device->queueHead; header;) {
            WAVEHDR* next = header->lpNext;
            // A partly played buffer comes back whole as done, and the rest of it is not played.
            AppendDone(*device, header);
            header = next;
        }
        device->queueHead = device->queueTail = nullptr;
        device->headBytesPlayed = 0;
        // The silence after a reset is intended, so it must not count as a dry spell.
        device->drainedByPlayout = false;
        list = TakeDone(*device);
    }
    PostDoneList(*device, list);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* header, unsigned headerSize) {
    WaveOutDevice* device = FindDevice(hwo);
    if (!device) return MMSYSERR_INVALHANDLE;
    if (!IsHeaderArgument(header, headerSize)) return MMSYSERR_INVALPARAM;
    std::lock_guard lock(device->queueMutex);
    // A header still queued is refused because the device thread may be reading its data. One that
    // was never prepared passes unchanged.
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT hwo) {
    WaveOutDevice* device = FindDevice(hwo);
    if (!device) return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard lock(device->queueMutex);
        // Closing does not flush the queue: call waveOutReset first if buffers are still waiting.
        if (device->queueHead) return WAVERR_STILLPLAYING;
    }
    const bool stopped = StopOutput(*device);
    // Comes after the stop, so that buffers finished up to then are reported ahead of
    // MM_WOM_CLOSE.
    PostWaveOutNotices(*device);
    // The recorder's writer posts failures through its pointer to this device, so the feed must be
    // released before the delete.
    if (device->recorded) ReleaseWavRecorderFeed();
    auto& devices = OpenDevices();
    devices.erase(std::find(devices.begin(), devices.end(), device));
    // By now the handle is only an identifier for the window; the waveOut calls answer it with
    // MMSYSERR_INVALHANDLE.
    PostMessage(device->window, MM_WOM_CLOSE, reinterpret_cast<WPARAM>(device), 0);
    if (stopped) {
        delete device;
    } else {
        KeepForGood(device);
    }
    return MMSYSERR_NOERROR;
}

double WaveOutReportedLatencySeconds(HWAVEOUT hwo) {
    WaveOutDevice* device = FindDevice(hwo);
    if (!device) return -1.0;
    return device->output ? device->output->LatencySeconds() : 0.0;
}

WaveStreamRoute WaveOutRoute(HWAVEOUT hwo) {
    WaveOutDevice* device = FindDevice(hwo);
    return device && device->output ? device->output->Route() : WaveStreamRoute{};
}

WaveOutDescription WaveOutDescribe(HWAVEOUT hwo) {
    WaveOutDevice* device = FindDevice(hwo);
    if (!device || !device->output) return {};
    return device->output->Describe();
}

void CloseAllWaveOutDevicesQuietly() {
    auto& devices = OpenDevices();
    for (WaveOutDevice* device : devices) {
        // The output has to stop before the device is freed, since its thread renders from it.
        // Finished buffers are not posted here, unlike in waveOutClose.
        const bool stopped = StopOutput(*device);
        if (device->recorded) ReleaseWavRecorderFeed();
        if (stopped) {
            delete device;
        } else {
            KeepForGood(device);
        }
    }
    // Emptied after the loop, as erasing inside it would invalidate the iteration.
    devices.clear();
}
