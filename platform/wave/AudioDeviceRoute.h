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
