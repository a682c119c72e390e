// Writes "Melorin.wav", the sound-check loop: a slow four-chord progression of soft additive
// pads with a bell-like melody above it, 12 s long, steady in level, with no click where the
// loop's end joins its start.
//
// Every partial's frequency is a whole number of cycles per loop and every envelope is laid on
// the loop's circle, so the sound is periodic by construction and the seam is a sample step
// like any other. A slow gain rider, itself periodic, then evens out the level.
//
// Usage: melorin_generator OUT.wav

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr double kLoopSeconds = 12.0;
constexpr size_t kLoopSamples = static_cast<size_t>(kRate * kLoopSeconds);
constexpr double kChordSeconds = 3.0;
constexpr double kCrossfadeSeconds = 1.2;
constexpr double kTopHz = 4000.0;  // partials stay within the speech range
constexpr double kPeak = 0.6;      // of full scale

using Loop = std::vector<double>;

double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Nearest frequency that fits a whole number of cycles into the loop.
double LoopHz(double hz) { return std::round(hz * kLoopSeconds) / kLoopSeconds; }

// A fixed phase per frequency, so a tone held across two chords adds up in phase.
double PhaseOf(double hz) {
    double x = std::sin(hz * 12.9898) * 43758.5453;
    return 2.0 * std::numbers::pi * (x - std::floor(x));
}

size_t Wrap(long long index) {
    auto n = static_cast<long long>(kLoopSamples);
    return static_cast<size_t>(((index % n) + n) % n);
}

// Adds amplitude * envelope(t) * sin(2 pi f t + phase) for t from `start` seconds over
// `seconds`, with t counted on the loop so the part past the end lands at the start.
template <class Envelope>
void AddPartial(Loop& loop, double hz, double amplitude, double start, double seconds, Envelope envelope) {
    double f = LoopHz(hz);
    double phase = PhaseOf(f);
    auto first = static_cast<long long>(std::llround(start * kRate));
    auto count = static_cast<long long>(std::llround(seconds * kRate));
    for (long long i = 0; i < count; ++i) {
        size_t at = Wrap(first + i);
        double t = static_cast<double>(at) / kRate;  // loop time: keeps every partial periodic
        double local = static_cast<double>(i) / kRate;
        loop[at] += amplitude * envelope(local) * std::sin(2.0 * std::numbers::pi * f * t + phase);
    }
}

// Rises and falls as sin^2 over the crossfades: a tone held across the joint sums to 1.
double ChordEnvelope(double local) {
    double length = kChordSeconds + kCrossfadeSeconds;
    double edge = std::min(local, length - local);
    if (edge >= kCrossfadeSeconds) return 1.0;
    double s = std::sin(0.5 * std::numbers::pi * std::max(edge, 0.0) / kCrossfadeSeconds);
    return s * s;
}

// A warm pad voice: harmonics falling off with order, softened above 2.5 kHz, two slightly
// detuned copies for a slow chorus.
void AddPadNote(Loop& loop, int midi, double weight, double start) {
    double length = kChordSeconds + kCrossfadeSeconds;
    for (double detune : {-0.0008, 0.0008}) {
        double f0 = NoteHz(midi) * (1.0 + detune);
        for (int k = 1; k * f0 <= kTopHz; ++k) {
            double hz = k * f0;
            double amplitude = weight / std::pow(k, 1.6);
            if (hz > 2500.0) amplitude *= std::exp(-(hz - 2500.0) / 700.0);
            AddPartial(loop, hz, 0.5 * amplitude, start, length, ChordEnvelope);
        }
    }
}

// A soft bell: a short rise, an exponential decay that is quicker for the upper partials, and a
// fade before the next note has fully taken over.
void AddBellNote(Loop& loop, int midi, double start, double seconds) {
    const double levels[] = {1.0, 0.35, 0.18, 0.08};
    for (int k = 1; k <= 4; ++k) {
        double hz = k * NoteHz(midi);
        if (hz > kTopHz) break;
        double decay = 0.9 / k;
        auto envelope = [=](double t) {
            double rise = std::min(t / 0.04, 1.0);
            double tail = std::min((seconds - t) / 0.4, 1.0);
            return std::sin(0.5 * std::numbers::pi * rise) * std::exp(-t / decay) *
                   std::sin(0.5 * std::numbers::pi * std::max(tail, 0.0));
        };
        AddPartial(loop, hz, 0.28 * levels[k - 1], start, seconds, envelope);
    }
}

// Circular moving average over `width` samples centred on each sample.
Loop CircularAverage(const Loop& values, size_t width) {
    long long half = static_cast<long long>(width / 2);
    double sum = 0.0;
    for (long long i = -half; i <= half; ++i) sum += values[Wrap(i)];
    auto count = static_cast<double>(2 * half + 1);
    Loop average(values.size());
    for (size_t n = 0; n < values.size(); ++n) {
        average[n] = sum / count;
        auto next = static_cast<long long>(n) + 1;
        sum += values[Wrap(next + half)] - values[Wrap(next - half - 1)];
    }
    return average;
}

// Divides the loop by its own slowly smoothed RMS, so the level holds still.
void EvenOutLevel(Loop& loop) {
    Loop power(loop.size());
    for (size_t n = 0; n < loop.size(); ++n) power[n] = loop[n] * loop[n];
    Loop rms = CircularAverage(power, kRate / 2);
    Loop gain(loop.size());
    for (size_t n = 0; n < loop.size(); ++n) gain[n] = 1.0 / std::sqrt(rms[n] + 1e-12);
    gain = CircularAverage(gain, kRate / 2);
    for (size_t n = 0; n < loop.size(); ++n) loop[n] *= gain[n];
}

Loop Compose() {
    // G, Em7, Cmaj7, D: bass and voicing from 147 Hz up.
    const int chords[4][5] = {
        {55, 62, 67, 71, 74},
        {52, 59, 62, 67, 71},
        {60, 64, 67, 71, 76},
        {50, 57, 62, 66, 69},
    };
    const int melody[8] = {83, 81, 79, 83, 84, 83, 81, 78};
    Loop loop(kLoopSamples, 0.0);
    for (int c = 0; c < 4; ++c) {
        double start = c * kChordSeconds - kCrossfadeSeconds / 2;
        for (int v = 0; v < 5; ++v) AddPadNote(loop, chords[c][v], v == 0 ? 1.0 : 0.6, start);
    }
    for (int m = 0; m < 8; ++m) AddBellNote(loop, melody[m], m * kChordSeconds / 2 + 0.05, 2.2);
    EvenOutLevel(loop);
    double peak = 0.0;
    for (double x : loop) peak = std::max(peak, std::abs(x));
    for (double& x : loop) x *= kPeak / peak;
    return loop;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: melorin_generator OUT.wav\n");
        return 64;
    }
    Loop loop = Compose();
    std::vector<int16_t> samples(loop.size());
    for (size_t n = 0; n < loop.size(); ++n) {
        samples[n] = static_cast<int16_t>(std::lround(std::clamp(loop[n], -1.0, 1.0) * 32767.0));
    }
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "melorin_generator: cannot write %s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    sf_count_t written = sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return written == static_cast<sf_count_t>(samples.size()) ? 0 : 1;
}
