// GenerateBlock for each kind of block. Counters: time_per_sample, and realtime, the seconds
// of sound made per second of work (the real-time factor). The study needs a 0.1 s block in
// well under 0.1 s; the goal here is 300 times real time on one core.
#include "audio/SignalSynthesis.h"
#include "record/RandomSource.h"
#include "record/RangeSweep.h"
#include "testing/ProcessWideReset.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Sliders that stay put, or jump an octave between blocks so that every block glides.
class BenchSliders final : public PitchSliders {
public:
    explicit BenchSliders(bool jumping) : m_jumping(jumping) {}
    int CentPosition() override { return 100; }
    int NotePosition() override {
        if (m_jumping) m_high = !m_high;
        return m_high ? 76 : 64;
    }

private:
    bool m_jumping;
    bool m_high = false;
};

struct Bench {
    Bench() : buffer(kBufferCapacitySamples) {
        ResetProcessWideVariables();
        LcgRandom random;
        ResetStudyRecord(record, random, 0);
    }
    StudyRecord record;
    std::vector<int16_t> buffer;
};

void Report(benchmark::State& state, int samplesPerBlock) {
    const double perBlock = samplesPerBlock;
    state.SetItemsProcessed(state.iterations() * samplesPerBlock);
    state.counters["time_per_sample"] =
        benchmark::Counter(perBlock, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["realtime"] =
        benchmark::Counter(perBlock / kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Silence(benchmark::State& state) {
    Bench b;
    BenchSliders sliders(false);
    b.record.m_nState = STATE_IDLE;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GenerateBlock(b.record, sliders, b.buffer.data()));
        benchmark::ClobberMemory();
    }
    Report(state, kStreamBlockSamples);
}

// Sweeps from `firstCount` to the sweep's end over and over, so the phase stays in the
// range that the study reaches.
void BM_SweepStep(benchmark::State& state, SweepSetting sweep, int firstCount) {
    Bench b;
    BenchSliders sliders(false);
    BeginSweep(b.record, sweep);
    b.record.m_nState = STATE_RANGE_SWEEP;
    const int lastCount = static_cast<int>(sweep.seconds * kSampleRate);
    b.record.m_nSweepSample = firstCount;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GenerateBlock(b.record, sliders, b.buffer.data()));
        benchmark::ClobberMemory();
        if (b.record.m_nSweepSample >= lastCount) b.record.m_nSweepSample = firstCount;
    }
    Report(state, kStreamBlockSamples);
}

void BM_TonePip(benchmark::State& state) {
    Bench b;
    BenchSliders sliders(false);
    b.record.m_nSelFreq = 3;
    b.record.m_nSelDur = static_cast<int>(state.range(0));
    int n = 0;
    for (auto _ : state) {
        b.record.m_nState = STATE_PLAY_PIP;
        benchmark::DoNotOptimize(n = GenerateBlock(b.record, sliders, b.buffer.data()));
        benchmark::ClobberMemory();
    }
    Report(state, n);
}

// The tone's phase only ever grows. Past about 1.05e8 radians (17 minutes of tone at 16 kHz,
// hours at lower pitches) the C library's cosine takes its slow argument reduction.
void BM_MatchingTone(benchmark::State& state, bool glide, double startPhase) {
    Bench b;
    BenchSliders sliders(glide);
    b.record.m_nState = STATE_PITCH_MATCH;
    g_dTonePhase = startPhase;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GenerateBlock(b.record, sliders, b.buffer.data()));
        benchmark::ClobberMemory();
    }
    Report(state, kStreamBlockSamples);
}

BENCHMARK(BM_Silence)->UseRealTime();
BENCHMARK_CAPTURE(BM_SweepStep, rising, kRisingSweep, 0)->UseRealTime();
BENCHMARK_CAPTURE(BM_SweepStep, falling_late, kFallingSweep, 5000000)->UseRealTime();
BENCHMARK(BM_TonePip)->ArgName("dur")->Arg(0)->Arg(3)->Arg(7)->UseRealTime();
BENCHMARK_CAPTURE(BM_MatchingTone, steady, false, 0.0)->UseRealTime();
BENCHMARK_CAPTURE(BM_MatchingTone, glide, true, 0.0)->UseRealTime();
BENCHMARK_CAPTURE(BM_MatchingTone, steady_phase_2e8, false, 2e8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
