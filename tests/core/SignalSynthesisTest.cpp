/*
 * Checks the audio blocks that GenerateBlock writes for each study state: sweeps, pips, the
 * matching tone and silence. The fixture sets the state, fills the buffer with a marker value, and
 * lets tests compare samples either with a long double reference, to within one, or with plain
 * double arithmetic, bit for bit. Sweep position and cell selection live in the StudyRecord, while
 * the tone's last target and phase live in process-wide variables, so the fixture resets those
 * around each test. The last tests check the pitch and amplitude functions on their own.
 */
#include "audio/SignalSynthesis.h"
#include "record/RandomSource.h"
#include "record/RangeSweep.h"
#include "record/StudyRecord.h"
#include "testing/ProcessWideReset.h"
#include "testing/ScriptedRandom.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Non-zero, so that a sample written as silence differs from one not written at all.
constexpr int16_t kUntouched = 0x5A5A;
const long double kPiL = 3.141592653589793238462643383279502884L;

// Slider positions the test sets; remembers the order in which the tone read them.
class FixedSliders : public PitchSliders {
public:
    int CentPosition() override {
        reads += 'c';
        return cent;
    }
    int NotePosition() override {
        reads += 'n';
        return note;
    }
    int note = 64;
    int cent = 100;
    std::string reads;
};

class SynthesisTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessWideVariables();
        // One scripted draw is all the reset may take, as running past the script aborts.
        ScriptedRandom random({0});
        ResetStudyRecord(record, random, 0);
        buffer.assign(kBufferCapacitySamples, kUntouched);
    }
    void TearDown() override { ResetProcessWideVariables(); }

    int Generate(int state) {
        // Refilled on every call, so that the untouched check speaks for this block alone and not
        // for a longer one before it.
        buffer.assign(kBufferCapacitySamples, kUntouched);
        record.m_nState = state;
        return GenerateBlock(record, sliders, buffer.data());
    }

    // Samples from `from` to the end of the buffer still hold the fill value.
    ::testing::AssertionResult UntouchedFrom(int from) const {
        for (int i = from; i < kBufferCapacitySamples; ++i)
            if (buffer[i] != kUntouched) return ::testing::AssertionFailure() << "sample " << i << " was written";
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult SilentBlock() const {
        for (int i = 0; i < kStreamBlockSamples; ++i)
            if (buffer[i] != 0) return ::testing::AssertionFailure() << "sample " << i << " is " << buffer[i];
        return UntouchedFrom(kStreamBlockSamples);
    }

    StudyRecord record;
    FixedSliders sliders;
    std::vector<int16_t> buffer;
};

// The stored samples may differ by one where a value falls within the last bits of an integer.
::testing::AssertionResult WithinOne(const std::vector<int16_t>& got, const std::vector<int>& want) {
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " samples, want " << want.size();
    for (size_t i = 0; i < got.size(); ++i)
        if (std::abs(got[i] - want[i]) > 1)
            return ::testing::AssertionFailure() << "sample " << i << " is " << got[i] << ", want " << want[i];
    return ::testing::AssertionSuccess();
}

// Cuts toward zero as a cast to int16_t does: -2.14 becomes -2, not -3.
int Truncated(long double v) { return static_cast<int>(v); }

// The chirp straight from its definition: 2π times the integral of the frequency, plus a quarter period.
std::vector<int> ReferenceSweep(const SweepSetting& s, int firstCount, int lastCount) {
    std::vector<int> out;
    const long double f0 = s.startHz, D = s.endHz - s.startHz, T = s.seconds;
    for (int count = firstCount; count <= lastCount; ++count) {
        // Counts start at 1, so the first sample already lies one step past the quarter period:
        // for the rising sweep 32767 * cos(phase) is about -2.14, stored as -2.
        const long double t = count / 96000.0L;
        const long double phase = 2 * kPiL * (f0 * t + D * t * t / (2 * T)) + kPiL / 2;
        out.push_back(Truncated(32767 * std::cos(phase)));
    }
    return out;
}

// A matching tone that glides linearly over each block from the previous target.
std::vector<int> ReferenceTone(const std::vector<double>& targets, long double prev, long double phase) {
    std::vector<int> out;
    for (double target : targets) {
        for (int i = 0; i < 9600; ++i) {
            // o equals prev at i = 0 and is 1/9600 of the glide short of the target at the last
            // sample; the target itself comes with the next block. The phase runs on from block to
            // block.
            const long double o = prev + (target - prev) * i / 9600.0L;
            phase += 2 * kPiL * o / 96000.0L;
            out.push_back(Truncated(MatchingToneAmplitude(static_cast<double>(o)) * std::cos(phase)));
        }
        prev = target;
    }
    return out;
}

std::vector<int16_t> Head(const std::vector<int16_t>& b, int n) { return {b.begin(), b.begin() + n}; }

TEST_F(SynthesisTest, EveryOtherStateIsSilence) {
    record.m_nPrevState = STATE_PITCH_MATCH;
    record.m_nSweepSample = 777;
    record.m_dSweepNowHz = 12.5;
    record.m_dMatchHz = 523.25;
    for (int state : {int{STATE_IDLE}, int{STATE_SOUND_CHECK}, int{STATE_FINISHED}, 6, 7, -1, INT_MIN}) {
        SCOPED_TRACE(state);
        EXPECT_EQ(Generate(state), 9600);
        EXPECT_TRUE(SilentBlock());
        EXPECT_EQ(record.m_nState, state);
        EXPECT_EQ(record.m_nPrevState, STATE_PITCH_MATCH);
        EXPECT_EQ(record.m_nSweepSample, 777);
        EXPECT_EQ(record.m_dSweepNowHz, 12.5);
        EXPECT_EQ(record.m_dMatchHz, 523.25);
    }
    EXPECT_EQ(sliders.reads, "");
    EXPECT_EQ(g_dTonePrevHz, 440.0);
    EXPECT_EQ(g_dTonePhase, 0.0);
}

TEST_F(SynthesisTest, RisingSweepFirstBlock) {
    BeginSweep(record, kRisingSweep);
    EXPECT_EQ(Generate(STATE_RANGE_SWEEP), 9600);
    EXPECT_EQ(Head(buffer, 5), (std::vector<int16_t>{-2, -4, -6, -8, -10}));
    EXPECT_TRUE(UntouchedFrom(9600));
    EXPECT_EQ(record.m_nSweepSample, 9600);
    // The frequency climbs 499 Hz in 120 s, so after 0.1 s it stands at 1 + 0.1 * 499 / 120 =
    // 1.41583 Hz.
    EXPECT_NEAR(record.m_dSweepNowHz, 1.4158333333333333, 1e-12);
    EXPECT_EQ(record.m_nState, STATE_RANGE_SWEEP);
}

TEST_F(SynthesisTest, RisingSweepReachesItsEndAndGoesOnBeyond) {
    BeginSweep(record, kRisingSweep);
    // 120 s at 96000 samples a second are 11520000 samples. Setting the count skips to the last
    // block; the block after it goes on at the same slope to about 500.416 Hz, as the synthesis
    // does not stop the sweep by itself.
    record.m_nSweepSample = 11520000 - 9600;
    Generate(STATE_RANGE_SWEEP);
    EXPECT_EQ(record.m_nSweepSample, 11520000);
    EXPECT_DOUBLE_EQ(record.m_dSweepNowHz, 500.0);
    Generate(STATE_RANGE_SWEEP);
    EXPECT_NEAR(record.m_dSweepNowHz, 500.0 + 0.1 * 499.0 / 120.0, 1e-9);
}

TEST_F(SynthesisTest, FallingSweepFirstBlock) {
    BeginSweep(record, kFallingSweep);
    Generate(STATE_RANGE_SWEEP);
    EXPECT_EQ(record.m_nSweepSample, 9600);
    EXPECT_NEAR(record.m_dSweepNowHz, 23963.333333333333, 1e-9);
}

TEST_F(SynthesisTest, ConsecutiveSweepBlocksAreOneComputation) {
    for (const SweepSetting& sweep : {kRisingSweep, kFallingSweep}) {
        SCOPED_TRACE(sweep.startHz);
        BeginSweep(record, sweep);
        Generate(STATE_RANGE_SWEEP);
        std::vector<int16_t> both = Head(buffer, 9600);
        Generate(STATE_RANGE_SWEEP);
        both.insert(both.end(), buffer.begin(), buffer.begin() + 9600);
        EXPECT_EQ(record.m_nSweepSample, 19200);
        // Compared as one run of 19200 samples, so that a phase jump at the seam between the
        // blocks would show.
        EXPECT_TRUE(WithinOne(both, ReferenceSweep(sweep, 1, 19200)));
    }
}

TEST_F(SynthesisTest, SweepLateInTheFallingSweep) {
    BeginSweep(record, kFallingSweep);
    record.m_nSweepSample = 5760000 - 9600;
    Generate(STATE_RANGE_SWEEP);
    EXPECT_DOUBLE_EQ(record.m_dSweepNowHz, 2000.0);
    // The last 9600 counts of the sweep, 5750401 to 5760000; an error that grows with time would
    // be largest here.
    EXPECT_TRUE(WithinOne(Head(buffer, 9600), ReferenceSweep(kFallingSweep, 5760000 - 9599, 5760000)));
}

TEST_F(SynthesisTest, PipOfEveryCell) {
    for (int a = 0; a < kGridSize; ++a) {
        for (int d = 0; d < kGridSize; ++d) {
            SCOPED_TRACE(testing::Message() << "frequency " << a << " duration " << d);
            record.m_nSelFreq = a;
            record.m_nSelDur = d;
            // Set back for each cell, or the check for STATE_PLAY_PIP below would pass on the
            // value left by the cell before.
            record.m_nPrevState = STATE_IDLE;
            const int n = record.m_nPipSamples[d];
            ASSERT_EQ(Generate(STATE_PLAY_PIP), n);
            EXPECT_EQ(record.m_nState, STATE_IDLE);
            EXPECT_EQ(record.m_nPrevState, STATE_PLAY_PIP);
            EXPECT_TRUE(UntouchedFrom(n));

            // Index of the peak, where k = 0: 44 for 89 samples, 5682 for 11364. With an even
            // length, sample 0 has no mirror image.
            const int h = n / 2;
            EXPECT_EQ(buffer[h], 32767);
            EXPECT_EQ(buffer[0], 0);
            EXPECT_EQ(buffer[n - 1], 0);
            // k runs from -h to h for odd n and to h - 1 for even n; the pip mirrors about its peak.
            for (int k = 1; h + k < n; ++k) ASSERT_EQ(buffer[h - k], buffer[h + k]) << "k " << k;

            std::vector<int> want;
            const long double sigma = record.m_dPipSigma[d], f = record.m_dPipHz[a];
            for (int i = 0; i < n; ++i) {
                const long double t = (i - h) / 96000.0L;
                want.push_back(Truncated(32767 * std::exp(-t * t / (2 * sigma * sigma)) * std::cos(2 * kPiL * f * t)));
            }
            EXPECT_TRUE(WithinOne(Head(buffer, n), want));

            // Bit for bit the steps as the study states them, one sample after another.
            const double pi = 4.0 * std::atan(1.0);
            // -18432000000 is -2 * 96000², so K * k * k equals -t² / (2σ²) with t = k / 96000, and
            // w is the phase step 2πf / 96000. Regrouping these products can change the last bits
            // and break the exact comparison.
            const double K = 1.0 / (record.m_dPipSigma[d] * record.m_dPipSigma[d] * -18432000000.0);
            const double w = pi * record.m_dPipHz[a] * (1.0 / 48000.0);
            for (int i = 0; i < n; ++i) {
                const double k = i - h;
                ASSERT_EQ(buffer[i], static_cast<int16_t>(32767.0 * std::exp(K * k * k) * std::cos(w * k))) << i;
            }

            EXPECT_EQ(Generate(record.m_nState), 9600) << "a pip request yields one pip block";
            EXPECT_TRUE(SilentBlock());
        }
    }
}

TEST_F(SynthesisTest, PipLengthsOfTheWidestAndNarrowest) {
    record.m_nSelFreq = 0;
    record.m_nSelDur = 0;
    // Longer than the 9600 samples of a stream block, so the caller's buffer has to allow for pips
    // and not only for blocks.
    EXPECT_EQ(Generate(STATE_PLAY_PIP), 11364);
    EXPECT_EQ(buffer[5682], 32767);
    record.m_nSelFreq = 7;
    record.m_nSelDur = 7;
    EXPECT_EQ(Generate(STATE_PLAY_PIP), 89);
    EXPECT_EQ(buffer[44], 32767);
}

TEST_F(SynthesisTest, PipWithoutAValidSelectionIsOneSilentBlock) {
    struct Case {
        int freq, dur;
    };
    // Each index is tried out of range with the other valid, as well as both at once. The request
    // still counts as served: the state falls back to idle and one silent block comes out.
    for (const Case c : {Case{-100000, -100000}, Case{8, 0}, Case{0, 8}, Case{-1, 3}, Case{3, -1}, Case{INT_MAX, 0},
                         Case{0, INT_MIN}}) {
        SCOPED_TRACE(testing::Message() << c.freq << ", " << c.dur);
        record.m_nSelFreq = c.freq;
        record.m_nSelDur = c.dur;
        record.m_nPrevState = STATE_IDLE;
        EXPECT_EQ(Generate(STATE_PLAY_PIP), 9600);
        EXPECT_TRUE(SilentBlock());
        EXPECT_EQ(record.m_nState, STATE_IDLE);
        EXPECT_EQ(record.m_nPrevState, STATE_PLAY_PIP);
    }
}

TEST_F(SynthesisTest, MatchingToneFirstRunAt440) {
    EXPECT_EQ(Generate(STATE_PITCH_MATCH), 9600);
    EXPECT_EQ(sliders.reads, "cn") << "the cent slider is read first, then the note slider, once a block";
    // The phase advances before the sample is taken, so the first value is 4232.48 * cos(0.0288) =
    // 4230.7, stored as 4230.
    EXPECT_EQ(Head(buffer, 5), (std::vector<int16_t>{4230, 4225, 4216, 4204, 4188}));
    EXPECT_TRUE(UntouchedFrom(9600));
    EXPECT_EQ(record.m_dMatchHz, 440.0);
    EXPECT_EQ(g_dTonePrevHz, 440.0);
    // The phase is not wrapped at 2π: one block at 440 Hz adds 44 periods, about 276.46.
    EXPECT_NEAR(g_dTonePhase, 9600 * 2 * M_PI * 440 / 96000, 1e-9);
    EXPECT_EQ(record.m_nState, STATE_PITCH_MATCH);
    for (int i = 0; i < 9600; ++i) ASSERT_LE(std::abs(buffer[i]), 4232) << i;
}

TEST_F(SynthesisTest, GlideFrom440To880ThenSteadyAcrossAPause) {
    sliders.note = 76;
    Generate(STATE_PITCH_MATCH);
    std::vector<int16_t> tone = Head(buffer, 9600);
    // The last sample stands at 9599/9600 of the glide, while g_dTonePrevHz already holds the full
    // 880 as the start of the next block.
    EXPECT_NEAR(record.m_dMatchHz, 440.0 + 440.0 * 9599 / 9600, 1e-9);
    EXPECT_NEAR(record.m_dMatchHz, 879.954, 0.001);
    EXPECT_EQ(g_dTonePrevHz, 880.0);

    // The tone pauses; the frequency of its last sample stays for the answer.
    Generate(STATE_IDLE);
    EXPECT_NEAR(record.m_dMatchHz, 879.954, 0.001);

    Generate(STATE_PITCH_MATCH);
    tone.insert(tone.end(), buffer.begin(), buffer.begin() + 9600);
    EXPECT_EQ(record.m_dMatchHz, 880.0);
    EXPECT_TRUE(WithinOne(tone, ReferenceTone({880.0, 880.0}, 440.0L, 0.0L)));
}

TEST_F(SynthesisTest, NewStudyGlidesFromTheLastTarget) {
    sliders.note = 76;
    Generate(STATE_PITCH_MATCH);
    ScriptedRandom random({1});
    // The reset puts m_dMatchHz back to 440 but leaves the process-wide glide at 880, so the next
    // tone falls from there.
    ResetStudyRecord(record, random, 9);
    EXPECT_EQ(record.m_dMatchHz, 440.0);
    sliders.note = 64;
    Generate(STATE_PITCH_MATCH);
    EXPECT_NEAR(record.m_dMatchHz, 880.0 - 440.0 * 9599 / 9600, 1e-9);
}

// The matching tone as std::cos makes it, one sample at a time, from the tone's state before the
// block: the synthesis must give these samples bit for bit, whatever cosine it uses inside.
std::vector<int16_t> ScalarToneBlock(double prev, double phase, double target) {
    const double pi = 4.0 * std::atan(1.0);
    std::vector<int16_t> out(9600);
    for (int i = 0; i < 9600; ++i) {
        // i * (1.0 / 96000.0) * 10 is the fraction i / 9600 of the block. Keep the grouping as it
        // is, because the comparison is exact to the last bit.
        const double o = prev + (target - prev) * (i * (1.0 / 96000.0)) * 10;
        phase = phase + pi * o * (1.0 / 48000.0);
        out[static_cast<size_t>(i)] = static_cast<int16_t>(MatchingToneAmplitude(o) * std::cos(phase));
    }
    return out;
}

TEST_F(SynthesisTest, TheMatchingToneIsStdCosBitForBitOverTheSlidersRange) {
    // 2,000 blocks (19.2 million samples, about 5 hours of tone) of glides and steady tones over
    // the sliders' whole range, in a fixed pseudo-random order.
    uint32_t state = 12345;
    const auto next = [&](int n) {
        // Unsigned arithmetic wraps by definition, so the sequence is the same on each run; the
        // shift drops the low bits, which vary least in such a generator.
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(n));
    };
    for (int block = 0; block < 2000; ++block) {
        // Half way, the phase jumps to just below where the vector cosine gives way to std::cos
        // (a long session's phase), so that the tone crosses that border too.
        if (block == 1000) g_dTonePhase = 1.6e7 - 4.0e5;
        if (block % 3 != 2) {  // every third block holds the pitch
            // Gives notes 24 to 120 and cents 0 to 200.
            sliders.note = 24 + next(97);
            sliders.cent = next(201);
        }
        // Read before Generate, which overwrites both.
        const double prev = g_dTonePrevHz, phase = g_dTonePhase;
        Generate(STATE_PITCH_MATCH);
        const std::vector<int16_t> want = ScalarToneBlock(prev, phase, MatchingToneHz(sliders.note, sliders.cent));
        ASSERT_EQ(Head(buffer, 9600), want)
            << "block " << block << ": note " << sliders.note << ", cent " << sliders.cent;
    }
}

TEST(MatchingTonePitch, SliderPositions) {
    struct Case {
        int note, cent;
        double hz, tolerance;
    };
    // 64 and 100 mean 440 Hz; twelve notes double the pitch, and 100 on the cent slider equals one
    // note. Note 0, cent 0 therefore lies 65 semitones below, at about 10.30 Hz.
    for (const Case c : {Case{64, 100, 440.0, 0.0}, Case{76, 100, 880.0, 1e-9}, Case{52, 100, 220.0, 1e-9},
                         Case{64, 200, 466.1637615180899, 1e-9}, Case{64, 0, 415.3046975799451, 1e-9},
                         Case{0, 0, 10.30, 0.005}, Case{132, 200, 23679.6, 0.05}}) {
        EXPECT_NEAR(MatchingToneHz(c.note, c.cent), c.hz, c.tolerance) << c.note << "/" << c.cent;
    }
}

TEST(MatchingToneAmplitude, BoundariesBelongToTheLowerPiece) {
    struct Case {
        double hz, amplitude;
    };
    // At 16000 the lower piece still applies and gives 32765.8; just above, the flat 32766 does.
    for (const Case c :
         {Case{0.0, 32766}, Case{10.3, 32766}, Case{100.0, 32766}, Case{200.0, 8200}, Case{440.0, 4232.48},
          Case{500.0, 3240.5}, Case{1000.0, 2230}, Case{2000.0, 1710}, Case{5000.0, 1599.8}, Case{10000.0, 4600},
          Case{16000.0, 32765.8}, Case{16000.001, 32766}, Case{23679.6, 32766}}) {
        EXPECT_NEAR(MatchingToneAmplitude(c.hz), c.amplitude, 1e-6) << c.hz << " Hz";
    }
}

TEST(MatchingToneAmplitude, PiecesMeetAndStayWithinFullScale) {
    for (double boundary : {100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 16000.0}) {
        const double above = std::nextafter(boundary, 1e9);
        EXPECT_NEAR(MatchingToneAmplitude(boundary), MatchingToneAmplitude(above), 0.5) << boundary << " Hz";
    }
    // A step of 0.25 is exact in binary, so the sum hits the whole numbers without drift. The
    // upper limit keeps amplitude times cosine within int16_t.
    for (double hz = 0.0; hz <= 30000.0; hz += 0.25) {
        const double a = MatchingToneAmplitude(hz);
        ASSERT_LE(a, 32766.0) << hz;
        ASSERT_GT(a, 1500.0) << hz;
    }
}

}  // namespace
