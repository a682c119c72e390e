#pragma once
// Where an output device's samples end up, for --list-audio-devices: straight at the hardware
// or through a sound server, and at what rate that end runs.

#include "platform/wave/SoundServer.h"

#include <string>

// What PortAudio says of one output device.
struct AudioDeviceFacts {
    std::string hostApi;  // "ALSA", "OSS", "JACK Audio Connection Kit", "PulseAudio"
    std::string name;
    double defaultRate = 0.0;
    std::string formatRefusal;  // empty when it opens at 96000 Hz, 16-bit, mono; else why not
};

struct AudioDeviceRoute {
    std::string reaches;  // "sound server", "hardware" or "JACK server"
    std::string rate;     // "48000 Hz"; "?" when the server does not say
    std::string sink;     // the server's sink, or why it is not known
};

// serverPluginListed: PortAudio lists an ALSA device of a sound server's ("pulse", "pipewire").
AudioDeviceRoute RouteOfAudioDevice(const AudioDeviceFacts& device, bool serverPluginListed,
                                    const SoundServerReport& server);

// Whether the device is one of the ALSA plugins that talk to a sound server.
bool IsSoundServerPlugin(const AudioDeviceFacts& device);

// Where the wave device's stream went, as the sound server told it right after the stream started.
enum class StreamReach {
    NoServer,     // no sound server plays it: straight at the hardware, or no sound card at all
    SoundServer,  // the server plays our stream into one of its sinks: `stream` says which
    Unknown,      // the device may lead to a server that did not answer: `error` says why
};

struct WaveStreamRoute {
    StreamReach reach = StreamReach::NoServer;
    std::string server;        // "pulseaudio 16.1", when the server answered
    SoundServerStream stream;  // our stream, its latencies and its sink, for SoundServer
    std::string error;         // for Unknown
};

// The server's answer on the wave device's stream (96000 Hz, mono, s16le), opened on `device`:
// the stream found there plays through the server; found nowhere, it reaches the hardware. When
// the server does not answer, a device of the server's own (its ALSA plugin, PortAudio's
// PulseAudio host API) or ALSA's "default" may still lead there: unknown; any other device
// reaches the hardware.
WaveStreamRoute RouteOfWaveStream(const AudioDeviceFacts& device, const SoundServerReport& server);
