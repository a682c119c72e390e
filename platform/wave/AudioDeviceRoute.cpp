// The rule, from PortAudio's host API and device name and from what the sound server says:
//   - ALSA "pulse" and "pipewire" are the ALSA plugins of PulseAudio and PipeWire, and PortAudio's
//     own PulseAudio host API talks to the server itself: through the sound server, to its
//     default sink (where a stream goes unless told otherwise), at that sink's rate.
//   - ALSA "default" is routed to the sound server by PulseAudio's and PipeWire's ALSA
//     configuration while a server runs: through the server when one answers and its ALSA
//     plugin is listed; otherwise it is the first card's, straight at the hardware.
//   - JACK: through the JACK server, which runs at the one rate PortAudio reports for it.
//   - Everything else (ALSA hw: and plughw: devices and the cards' named PCMs, OSS) reaches the
//     hardware directly. The wave device opens it at exactly 96000 Hz or not at all, so the rate
//     is 96000 Hz when it takes that format; otherwise the reason it refuses. ALSA's own
//     converters (plughw, dmix) are not visible from here.

#include "platform/wave/AudioDeviceRoute.h"

#include "platform/wave/WaveOut.h"

#include <cstdio>

namespace {

std::string Hz(double rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f Hz", rate);
    return text;
}

AudioDeviceRoute ThroughSoundServer(const SoundServerReport& server) {
    if (!server.answered) return {"sound server", "?", server.error};
    if (server.defaultSink.name.empty()) return {"sound server", "?", "the server has no sink"};
    return {"sound server", Hz(server.defaultSink.rate), server.defaultSink.name};
}

}  // namespace

bool IsSoundServerPlugin(const AudioDeviceFacts& device) {
    return device.hostApi == "ALSA" && (device.name == "pulse" || device.name == "pipewire");
}

AudioDeviceRoute RouteOfAudioDevice(const AudioDeviceFacts& device, bool serverPluginListed,
                                    const SoundServerReport& server) {
    if (IsSoundServerPlugin(device) || device.hostApi == "PulseAudio") { return ThroughSoundServer(server); }
    if (device.hostApi == "ALSA" && device.name == "default" && serverPluginListed && server.answered) {
        return ThroughSoundServer(server);
    }
    if (device.hostApi.rfind("JACK", 0) == 0) return {"JACK server", Hz(device.defaultRate), ""};
    if (!device.formatRefusal.empty()) { return {"hardware", "not 96000 Hz: " + device.formatRefusal, ""}; }
    return {"hardware", Hz(kWaveOutRate), ""};
}

WaveStreamRoute RouteOfWaveStream(const AudioDeviceFacts& device, const SoundServerReport& server) {
    WaveStreamRoute route;
    if (!server.answered) {
        const bool mayLeadThere = IsSoundServerPlugin(device) || device.hostApi == "PulseAudio" ||
                                  (device.hostApi == "ALSA" && device.name == "default");
        if (mayLeadThere) {
            route.reach = StreamReach::Unknown;
            route.error = server.error;
        }
        return route;
    }
    const SoundServerStream* ours = FindSoundServerStream(server, kWaveOutRate, 1, "s16le");
    if (!ours) return route;
    route.reach = StreamReach::SoundServer;
    route.server = server.serverName + (server.serverVersion.empty() ? "" : " " + server.serverVersion);
    route.stream = *ours;
    return route;
}
