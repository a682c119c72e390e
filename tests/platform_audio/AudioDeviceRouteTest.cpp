// Which devices reach the hardware and which a sound server, and at what rate.

#include "platform/wave/AudioDeviceRoute.h"

#include <gtest/gtest.h>

namespace {

// Feeds hand-built device facts and server reports to two routing functions, so no sound card or
// running server is needed. ServerWithSinkAt builds a server that answered, NoServer one that
// could not be reached, and ServerPlaying extends the first with playing streams. One table checks
// where a device's sound goes and at what rate; the other checks whether the wave stream is found
// among the server's streams, and on which sink.
SoundServerReport ServerWithSinkAt(double rate) {
    SoundServerReport server;
    server.answered = true;
    server.serverName = "pulseaudio";
    server.defaultSink.name = "speakers";
    server.defaultSink.rate = rate;
    return server;
}

// Only the error is filled in; the tests expect this same text to come back from both routing
// functions.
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
        // Held by reference, so the reports have to be declared before the table and outlive it.
        const SoundServerReport& server;
        AudioDeviceRoute expected;
    } cases[] = {
        {"the pulse plugin", {"ALSA", "pulse", 44100, ""}, true, at48k, {"sound server", "48000 Hz", "speakers"}},
        {"the pipewire plugin", {"ALSA", "pipewire", 44100, ""}, true, at48k, {"sound server", "48000 Hz", "speakers"}},
        {"PortAudio's own PulseAudio",
         {"PulseAudio", "Built-in Audio", 44100, ""},
         false,
         at48k,
         {"sound server", "48000 Hz", "speakers"}},
        {"default while a server runs",
         {"ALSA", "default", 44100, ""},
         true,
         at48k,
         {"sound server", "48000 Hz", "speakers"}},
        {"default without a server", {"ALSA", "default", 44100, ""}, true, none, {"hardware", "96000 Hz", ""}},
        {"default without the server's plugin",
         {"ALSA", "default", 44100, ""},
         false,
         at48k,
         {"hardware", "96000 Hz", ""}},
        {"the plugin, server gone",
         {"ALSA", "pulse", 44100, ""},
         true,
         none,
         {"sound server", "?", "cannot reach the sound server: Connection refused"}},
        {"a card taking 96 kHz",
         {"ALSA", "HDA Intel PCH: ALC892 Analog (hw:0,0)", 44100, ""},
         true,
         at48k,
         {"hardware", "96000 Hz", ""}},
        {"a card refusing 96 kHz",
         {"ALSA", "USB Audio (hw:1,0)", 48000, "Invalid sample rate"},
         true,
         at48k,
         {"hardware", "not 96000 Hz: Invalid sample rate", ""}},
        {"OSS", {"OSS", "/dev/dsp", 44100, ""}, false, none, {"hardware", "96000 Hz", ""}},
        {"JACK",
         {"JACK Audio Connection Kit", "system", 48000, "Invalid sample rate"},
         false,
         at48k,
         {"JACK server", "48000 Hz", ""}},
    };
    for (const Case& c : cases) {
        // The name "default" shows how the inputs combine: with the plugin listed and the server
        // answering it gives the sink's 48000 Hz, but without either one it counts as hardware at
        // 96000 Hz. A card's own 44100 Hz never appears in the result, while JACK's 48000 Hz does,
        // even with a rate error present.
        AudioDeviceRoute route = RouteOfAudioDevice(c.device, c.pluginListed, c.server);
        EXPECT_EQ(route.reaches, c.expected.reaches) << c.what;
        EXPECT_EQ(route.rate, c.expected.rate) << c.what;
        // For a plugin whose server is gone, this field carries the server's error text instead of
        // a sink name.
        EXPECT_EQ(route.sink, c.expected.sink) << c.what;
    }
}

// Our wave stream among our other streams: the sound check's float stream is not it.
SoundServerReport ServerPlaying(bool waveStream) {
    SoundServerReport server = ServerWithSinkAt(48000);
    server.serverVersion = "16.1";
    SoundServerStream check;
    // The sound check goes in first and with the higher index, so taking the first stream or the
    // newest one would pick the wrong one.
    check.index = 7;
    check.rate = 44100;
    check.channels = 2;
    check.format = "float32le";
    check.sink.name = "speakers";
    server.streams.push_back(check);
    if (waveStream) {
        SoundServerStream wave;
        wave.index = 5;
        // Rate, channels and format together set this stream apart: 96000 Hz mono s16le against
        // 44100 Hz stereo float32le.
        wave.rate = 96000;
        wave.channels = 1;
        wave.format = "s16le";
        wave.bufferLatencySeconds = 0.030;
        // Differs from the default sink "speakers", so a route that reported the server's default
        // instead of the stream's own sink would fail.
        wave.sink.name = "headphones";
        wave.sink.rate = 48000;
        server.streams.push_back(wave);
    }
    return server;
}

TEST(AudioDeviceRoute, TheWaveStreamPlaysThroughTheServerThatHasIt) {
    const SoundServerReport playing = ServerPlaying(true);
    const SoundServerReport elsewhere = ServerPlaying(false);
    const SoundServerReport none = NoServer();
    struct Case {
        const char* what;
        AudioDeviceFacts device;
        const SoundServerReport& server;
        // NoServer also covers a server that answers but lacks the wave stream. Unknown is for a
        // silent server when the device's name or host API suggests that the sound goes through
        // one.
        StreamReach reach;
        std::string sink;
    } cases[] = {
        {"on the server", {"ALSA", "pulse", 44100, ""}, playing, StreamReach::SoundServer, "headphones"},
        {"a card, the server playing only other streams",
         {"ALSA", "hw:0,0", 44100, ""},
         elsewhere,
         StreamReach::NoServer,
         ""},
        {"the plugin, the server silent", {"ALSA", "pulse", 44100, ""}, none, StreamReach::Unknown, ""},
        {"default, the server silent", {"ALSA", "default", 44100, ""}, none, StreamReach::Unknown, ""},
        {"PortAudio's own PulseAudio, the server silent",
         {"PulseAudio", "Built-in Audio", 44100, ""},
         none,
         StreamReach::Unknown,
         ""},
        {"a card, no server", {"ALSA", "hw:0,0", 44100, ""}, none, StreamReach::NoServer, ""},
    };
    for (const Case& c : cases) {
        // No plugin flag is passed here, so "default" with a silent server stays Unknown, though
        // the first table calls it hardware.
        const WaveStreamRoute route = RouteOfWaveStream(c.device, c.server);
        EXPECT_EQ(route.reach, c.reach) << c.what;
        EXPECT_EQ(route.stream.sink.name, c.sink) << c.what;
        // The error is passed on only when the reach is Unknown; a plain card with no server gives
        // an empty one, although the report holds an error.
        EXPECT_EQ(route.error, c.reach == StreamReach::Unknown ? none.error : "") << c.what;
    }
    const WaveStreamRoute onServer = RouteOfWaveStream({"ALSA", "pulse", 44100, ""}, playing);
    EXPECT_EQ(onServer.server, "pulseaudio 16.1");
    // This is the sink's rate, not the 96000 Hz of the stream playing into it.
    EXPECT_EQ(onServer.stream.sink.rate, 48000);
    EXPECT_EQ(onServer.stream.bufferLatencySeconds, 0.030);
}

}  // namespace
