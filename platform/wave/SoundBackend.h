#pragma once
// Where the sound goes: the one interface between the layer's sound services (the wave device,
// Beep, the sound-check player) and the back end that plays them: the sound card through
// PortAudio (the default), no sound card at all (null), or the tests' manual device. One back end
// serves the whole process; start-up installs it once, before the window opens.
//
// Threads: every member below is called on the UI thread, the one that runs the event loop. A
// back end plays on threads of its own: a WaveOutput pulls its device's samples (RenderWaveOut,
// PostWaveOutNotices, PostWaveOutFailure in WaveOutDevice.h) from the moment it starts until
// its destructor returns; the tone and the sound are rendered on the threads of their streams.

#include "platform/wave/AudioDeviceRoute.h"
#include "platform/wave/WaveOut.h"
#include "platform/window/WinTypes.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// What a back end runs for one open wave device. Destroying it (UI thread) stops the pulling: no
// call into the device happens after the destructor returns.
class WaveOutput {
public:
    virtual ~WaveOutput() = default;

    // Stops the pulling, as the destructor does (which then does nothing more). False when the
    // back end could not confirm it in time (a sound server that no longer answers): it may then
    // still pull from the device, so neither the device nor this may ever be freed.
    virtual bool Stop() { return true; }

    // The output latency the sound card reports for the device's stream, in seconds; 0 without
    // a sound card.
    virtual double LatencySeconds() const { return 0.0; }

    // Where the stream goes, as the sound server said when it started.
    virtual WaveStreamRoute Route() const { return {}; }

    // The back end, and the sound card's device and host API when there is one.
    virtual WaveOutDescription Describe() const { return {}; }

    // The back end's say on a buffer, in waveOutPrepareHeader and waveOutWrite once the handle
    // and the header are known good: any other result than MMSYSERR_NOERROR fails the call and
    // leaves the header as it was. The sound card and the null device take every buffer; the
    // tests' device refuses one on command.
    virtual MMRESULT PrepareHeader(WAVEHDR& /*header*/) { return MMSYSERR_NOERROR; }
    virtual MMRESULT Write(WAVEHDR& /*header*/) { return MMSYSERR_NOERROR; }
};

// A sound decoded from a file: interleaved float frames.
struct DecodedSound {
    std::vector<float> frames;
    int rate = 0;
    int channels = 0;
    size_t FrameCount() const { return frames.size() / static_cast<size_t>(channels); }
};

class SoundBackend {
public:
    virtual ~SoundBackend() = default;

    // waveOutOpen: starts pulling samples from `device`, freshly made and not yet listed as
    // open. On success `output` holds what pulls them; on failure the result is the open's
    // error code and `output` stays empty, unless the start was abandoned unconfirmed: then
    // `output` holds what may still come to pull, and `device` must never be freed.
    virtual MMRESULT StartWaveOutput(WaveOutDevice& device, std::unique_ptr<WaveOutput>& output) = 0;

    // Beep: a sine of `frequency` Hz for `milliseconds` beside the wave device, replacing a tone
    // that still sounds. Returns at once; false when there is no sound output to play it on.
    virtual bool PlayTone(DWORD frequency, DWORD milliseconds) = 0;
    // Program end: the tone's stream closes.
    virtual void StopTone() = 0;

    // sndPlaySoundA: `sound`, decoded from `file`, played once or looped without a gap beside
    // the wave device. Called only while no sound plays (StopSound first). False when it
    // cannot be played.
    virtual bool PlaySound(const std::string& file, DecodedSound sound, bool loop) = 0;
    // Stops the sound and closes its stream; nothing when none plays.
    virtual void StopSound() = 0;
};

// A back end's stream of the played sound (sndPlaySoundA) ran out: the sound card reports an
// output underflow. Any thread, real-time ones too (SoundPlayerUnderflowCount reads the count).
void CountSoundUnderflow();

// The installed back end; the PortAudio one on the default output until start-up installs
// another.
SoundBackend& TheSoundBackend();

// Start-up's choice, and the tests' seam for a back end of their own: replaces the back end. The
// old one's tone and sound stop with it; a device it started plays on until closed.
void InstallSoundBackend(std::unique_ptr<SoundBackend> backend);
