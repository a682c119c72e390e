// Which devices reach the hardware and which a sound server, and at what rate.

#include "platform/wave/AudioDeviceRoute.h"

#include <gtest/gtest.h>

namespace {

SoundServerReport ServerWithSinkAt(double rate) {
    SoundServerReport server;
    server.answered = true;
    server.serverName = "pulseaudio";
    server.defaultSink.name = "speakers";
    server.defaultSink.rate = rate;
    return server;
}

SoundServerReport NoServer() {
    SoundServerReport server;
    server.error = "cannot reach the sound server: Connection refused";
    return server;
}

TEST(AudioDeviceRoute, FollowsTheHostApiTheNameAndTheServer) {
    const SoundServerReport at48k = ServerWithSinkAt(48000);
    const SoundServerReport none = NoServer();
    struct Case {
        const char* what;
        AudioDeviceFacts device;
        bool pluginListed;
        const SoundServerReport& server;
        AudioDeviceRoute expected;
    } cases[] = {
        {"the pulse plugin", {"ALSA", "pulse", 44100, ""}, true, at48k,
         {"sound server", "48000 Hz", "speakers"}},
        {"the pipewire plugin", {"ALSA", "pipewire", 44100, ""}, true, at48k,
         {"sound server", "48000 Hz", "speakers"}},
        {"PortAudio's own PulseAudio", {"PulseAudio", "Built-in Audio", 44100, ""}, false, at48k,
         {"sound server", "48000 Hz", "speakers"}},
        {"default while a server runs", {"ALSA", "default", 44100, ""}, true, at48k,
         {"sound server", "48000 Hz", "speakers"}},
        {"default without a server", {"ALSA", "default", 44100, ""}, true, none,
         {"hardware", "96000 Hz", ""}},
        {"default without the server's plugin", {"ALSA", "default", 44100, ""}, false, at48k,
         {"hardware", "96000 Hz", ""}},
        {"the plugin, server gone", {"ALSA", "pulse", 44100, ""}, true, none,
         {"sound server", "?", "cannot reach the sound server: Connection refused"}},
        {"a card taking 96 kHz", {"ALSA", "HDA Intel PCH: ALC892 Analog (hw:0,0)", 44100, ""},
         true, at48k, {"hardware", "96000 Hz", ""}},
        {"a card refusing 96 kHz", {"ALSA", "USB Audio (hw:1,0)", 48000, "Invalid sample rate"},
         true, at48k, {"hardware", "not 96000 Hz: Invalid sample rate", ""}},
        {"OSS", {"OSS", "/dev/dsp", 44100, ""}, false, none, {"hardware", "96000 Hz", ""}},
        {"JACK", {"JACK Audio Connection Kit", "system", 48000, "Invalid sample rate"}, false,
         at48k, {"JACK server", "48000 Hz", ""}},
    };
    for (const Case& c : cases) {
        AudioDeviceRoute route = RouteOfAudioDevice(c.device, c.pluginListed, c.server);
        EXPECT_EQ(route.reaches, c.expected.reaches) << c.what;
        EXPECT_EQ(route.rate, c.expected.rate) << c.what;
        EXPECT_EQ(route.sink, c.expected.sink) << c.what;
    }
}

}  // namespace
