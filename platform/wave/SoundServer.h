#pragma once
// What the sound server (PulseAudio, or PipeWire's PulseAudio service) does with this process's
// playback streams, asked through libpulse's introspection. A query connects, asks and
// disconnects within a time limit: a slow or absent server gives an error, never a hang. The
// server is the one libpulse itself would use (PULSE_SERVER, client.conf, the user's socket);
// it is never started for us.

#include <string>
#include <vector>

// Long enough for a busy server, short enough to wait for once at start-up.
inline constexpr double kSoundServerTimeLimitSeconds = 2.0;

struct SoundServerSink {
    std::string name;
    std::string description;
    double rate = 0.0;  // Hz
    int channels = 0;
    std::string format;                     // libpulse's name for it: "s16le", "float32le", ...
    double latencySeconds = 0.0;            // audio queued in the sink's output buffer now
    double configuredLatencySeconds = 0.0;  // what the sink is set up for; 0 for a fixed latency
};

// One playback stream (sink input) of this process.
struct SoundServerStream {
    unsigned index = 0;  // the sink input's number on the server
    std::string mediaName;
    double rate = 0.0;  // the stream's own format, as this process sends it
    int channels = 0;
    std::string format;
    double bufferLatencySeconds = 0.0;  // queued in the sink input
    double sinkLatencySeconds = 0.0;    // the sink's latency, as the stream sees it
    bool corked = false;                // paused on the server
    SoundServerSink sink;               // where it plays
};

struct SoundServerReport {
    bool answered = false;  // false: nothing below but the error
    std::string error;
    std::string serverName;  // "pulseaudio", or "PulseAudio (on PipeWire 1.0.5)"
    std::string serverVersion;
    SoundServerSink defaultSink;             // name empty when the server has none
    std::vector<SoundServerStream> streams;  // this process's, oldest first
};

// Asks the sound server; gives up with an error after timeLimitSeconds at most.
SoundServerReport QuerySoundServer(double timeLimitSeconds = kSoundServerTimeLimitSeconds);

// The newest of our streams in that format (e.g. 96000, 1, "s16le"), or null.
const SoundServerStream* FindSoundServerStream(const SoundServerReport& report, double rate, int channels,
                                               const std::string& format);
