// What one question to the sound server costs (connect, ask, disconnect): with the wave device's
// stream playing on PortAudio's "pulse" device, and with no server at all. Run it under
// tests/e2e/with_pulse_sink.sh --no-monitor, which provides the server.
//
// Goal: cheap enough to ask once at start-up, well under the 2 s time limit.

#include "platform/wave/PortAudioBackend.h"
#include "platform/wave/SoundServer.h"
#include "platform/wave/WaveOut.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

void QueryWithOurStream(benchmark::State& state) {
    InstallSoundBackend(std::make_unique<PortAudioBackend>("pulse"));
    HWAVEOUT device = nullptr;
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 96000, 192000, 2, 16, 0};
    if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL)) {
        state.SkipWithError("the \"pulse\" device does not open");
        return;
    }
    for (auto _ : state) {
        SoundServerReport report = QuerySoundServer();
        if (!FindSoundServerStream(report, 96000, 1, "s16le")) {
            state.SkipWithError(report.answered ? "our stream is missing" : report.error.c_str());
            break;
        }
    }
    waveOutClose(device);
}
BENCHMARK(QueryWithOurStream)->Unit(benchmark::kMillisecond);

void QueryWithNoServer(benchmark::State& state) {
    std::optional<std::string> saved;
    if (const char* server = std::getenv("PULSE_SERVER")) saved = server;
    setenv("PULSE_SERVER", "unix:/nonexistent/sonivex/native", 1);
    for (auto _ : state) benchmark::DoNotOptimize(QuerySoundServer());
    if (saved) setenv("PULSE_SERVER", saved->c_str(), 1);
}
BENCHMARK(QueryWithNoServer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
