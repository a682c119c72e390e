// What streaming costs: the CPU this process uses while the wave device plays silence in the
// program's two-buffer cycle for 10 s, beside pacat playing silence for as long, and the output
// latency PortAudio reports for the device's stream beside the sound server's own figures for it.
// Run it with run_audio_bench.sh, which provides a sound server with a 96 kHz mono null sink.
//
// Goals: at most 1 % of one core; at most 20 ms of latency on top of the two queued 0.1 s buffers.

#include "platform/wave/AudioOptions.h"
#include "platform/wave/SoundServer.h"
#include "platform/wave/WaveOut.h"
#include "platform/wave/WaveOutPath.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kSeconds = 10;

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// CPU seconds the sound server has used so far, when the harness told us its pid.
double ServerCpuSeconds() {
    const char* pid = std::getenv("SONIVEX_PULSE_PID");
    if (!pid) return 0.0;
    std::ifstream stat(std::string("/proc/") + pid + "/stat");
    std::string field;
    unsigned long long ticks = 0;
    for (int i = 1; i <= 15 && stat >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::stoull(field);
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class SilenceCycle final : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != WindowMessageEvent::EventType()) return QObject::event(e);
        auto* m = static_cast<WindowMessageEvent*>(e);
        if (m->message() == MM_WOM_DONE && !stopping) {
            auto* header = reinterpret_cast<WAVEHDR*>(m->lParam());
            waveOutPrepareHeader(device, header, sizeof(WAVEHDR));
            waveOutWrite(device, header, sizeof(WAVEHDR));
        }
        return true;
    }

    HWAVEOUT device = nullptr;
    bool stopping = false;
};

void PrintRow(const char* what, double cpu, double server, double wall) {
    std::printf("%-34s %6.2f %% of one core   (sound server %5.2f %%)\n", what, 100.0 * cpu / wall,
                100.0 * server / wall);
}

bool MeasurePacat(const char* what, std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    double before = CpuSeconds(RUSAGE_CHILDREN);
    double serverBefore = ServerCpuSeconds();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::printf("%-34s cannot start pacat\n", what);
        return false;
    }
    sleep(kSeconds);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    PrintRow(what, CpuSeconds(RUSAGE_CHILDREN) - before, ServerCpuSeconds() - serverBefore, kSeconds);
    return true;
}

// What the server holds of the stream, asked ten times 0.1 s apart: its buffer, and the sink,
// whose figure moves with each of its cycles, beside what the sink is set up for.
void PrintServerLatency(HWAVEOUT device) {
    const WaveStreamRoute route = WaveOutRoute(device);
    if (route.reach != StreamReach::SoundServer) {
        std::printf("the sound server's latency: none (%s)\n",
                    route.reach == StreamReach::NoServer ? "no server plays the stream" : route.error.c_str());
        return;
    }
    double bufferLow = 1e9, bufferHigh = 0.0, sinkLow = 1e9, sinkHigh = 0.0;
    int samples = 0;
    for (int i = 0; i < 10; ++i) {
        const SoundServerReport report = QuerySoundServer();
        if (const SoundServerStream* stream = FindSoundServerStream(report, 96000, 1, "s16le")) {
            bufferLow = std::min(bufferLow, stream->bufferLatencySeconds);
            bufferHigh = std::max(bufferHigh, stream->bufferLatencySeconds);
            sinkLow = std::min(sinkLow, stream->sinkLatencySeconds);
            sinkHigh = std::max(sinkHigh, stream->sinkLatencySeconds);
            ++samples;
        }
        QEventLoop pause;  // the cycle goes on meanwhile
        QTimer::singleShot(100, &pause, &QEventLoop::quit);
        pause.exec();
    }
    if (samples == 0) {
        std::printf("the sound server's latency: our stream is gone from the server\n");
        return;
    }
    std::printf(
        "the sound server's latency (%s, sink %s at %.0f Hz, %d answers): our stream's buffer %.1f to "
        "%.1f ms, the sink %.1f to %.1f ms (set up for %.1f ms)\n",
        route.server.c_str(), route.stream.sink.name.c_str(), route.stream.sink.rate, samples, 1000.0 * bufferLow,
        1000.0 * bufferHigh, 1000.0 * sinkLow, 1000.0 * sinkHigh, 1000.0 * route.stream.sink.configuredLatencySeconds);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    AddAudioOptions(parser);
    parser.process(app);
    if (std::optional<int> status = ApplyAudioOptions(parser)) return *status;

    SilenceCycle cycle;
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 96000, 192000, 2, 16, 0};
    if (MMRESULT result = waveOutOpen(&cycle.device, WAVE_MAPPER, &format, &cycle, 0, CALLBACK_WINDOW)) {
        std::fprintf(stderr, "waveOutOpen failed with %u\n", result);
        return 1;
    }
    std::vector<int16_t> silence(2 * 9600, 0);
    WAVEHDR headers[2]{};
    for (int j = 0; j < 2; ++j) {
        headers[j].lpData = reinterpret_cast<char*>(silence.data() + j * 9600);
        headers[j].dwBufferLength = 2 * 9600;
        waveOutPrepareHeader(cycle.device, &headers[j], sizeof(WAVEHDR));
        waveOutWrite(cycle.device, &headers[j], sizeof(WAVEHDR));
    }
    double latency = WaveOutReportedLatencySeconds(cycle.device);

    double before = CpuSeconds(RUSAGE_SELF);
    double serverBefore = ServerCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    QTimer::singleShot(kSeconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    double wall = static_cast<double>(timer.elapsed()) / 1000.0;
    double cpu = CpuSeconds(RUSAGE_SELF) - before;
    double server = ServerCpuSeconds() - serverBefore;
    std::printf("reported output latency (PortAudio): %.1f ms (goal: at most 20 ms on top of the 200 ms queued)\n",
                1000.0 * latency);
    PrintServerLatency(cycle.device);
    cycle.stopping = true;
    waveOutReset(cycle.device);
    waveOutClose(cycle.device);
    unsigned long underruns = WaveOutUnderrunCount();
    ShutdownAudio();

    std::printf("streaming silence for %d s:\n", kSeconds);
    PrintRow("  wave device (this program)", cpu, server, wall);
    MeasurePacat("  pacat, default latency",
                 {"pacat", "--playback", "--raw", "--rate=96000", "--format=s16le", "--channels=1", "/dev/zero"});
    MeasurePacat("  pacat --latency-msec=20", {"pacat", "--playback", "--raw", "--rate=96000", "--format=s16le",
                                               "--channels=1", "--latency-msec=20", "/dev/zero"});
    std::printf("underruns: %lu\n", underruns);
    return 0;
}
