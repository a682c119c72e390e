#include "audio/SignalSynthesis.h"

#include "audio/VectorCosine.h"

#include <cmath>
#include <cstring>

namespace {

const double kPi = 4.0 * std::atan(1.0);
constexpr double kSampleSeconds = 1.0 / 96000.0;
constexpr double kHalfSampleSeconds = 1.0 / 48000.0;
constexpr double kTwelfth = 1.0 / 12.0;

// Values become samples by truncation toward zero, never by rounding.
inline int16_t ToSample(double v) { return static_cast<int16_t>(v); }

bool ValidIndex(int i) { return i >= 0 && i < kGridSize; }

// amplitude * cos(phase) truncated, exactly as with std::cos, from a cosine that may be a few
// ulp off it (the vector cosine's). Such an error moves the product by less than 3e-11; only a
// product that close to a whole number could truncate differently, and that one is made again
// with std::cos.
inline int16_t ExactlyTruncated(double amplitude, double cosine, double phase) {
    const double v = std::fabs(amplitude * cosine);
    const double fraction = v - std::floor(v);
    if (fraction < 1e-9 || fraction > 1.0 - 1e-9) return ToSample(amplitude * std::cos(phase));
    return ToSample(amplitude * cosine);
}

inline int16_t PipSample(double K, double w, int offset) {
    const double k = offset;
    return ToSample(kFullScale * std::exp(K * k * k) * std::cos(w * k));
}

}  // namespace

int GenerateSilence(int16_t* buffer) {
    std::memset(buffer, 0, sizeof(int16_t) * kStreamBlockSamples);
    return kStreamBlockSamples;
}

int GenerateSweepStep(StudyRecord& r, int16_t* buffer) {
    const double f0 = r.m_dSweepStartHz;
    const double D = r.m_dSweepEndHz - f0;
    const double T = r.m_dSweepSeconds;
    const double slope = D / T;
    const double halfSlope = D / (2.0 * T);
    for (int i = 0; i < kStreamBlockSamples; ++i) {
        const int count = ++r.m_nSweepSample;
        const double t = count * kSampleSeconds;
        r.m_dSweepNowHz = f0 + t * slope;
        const double phase = kPi * (2.0 * t * (f0 + t * halfSlope) + 0.5);
        buffer[i] = ToSample(kFullScale * std::cos(phase));
    }
    return kStreamBlockSamples;
}

int GenerateTonePip(StudyRecord& r, int16_t* buffer) {
    const int d = r.m_nSelDur;
    const int a = r.m_nSelFreq;
    r.m_nState = STATE_IDLE;
    r.m_nPrevState = STATE_PLAY_PIP;
    // No cell chosen: nothing to read in the tables, so the request yields silence.
    if (!ValidIndex(d) || !ValidIndex(a)) return GenerateSilence(buffer);

    const int n = r.m_nPipSamples[d];
    const double sigma = r.m_dPipSigma[d];
    const double f = r.m_dPipHz[a];
    const double K = 1.0 / (sigma * sigma * -18432000000.0);
    const double w = kPi * f * kHalfSampleSeconds;
    const int h = n / 2;
    // exp(K*k*k) and cos(w*k) are even in k bit for bit, so the half from the centre on is
    // computed and mirrored; for even n the first sample (k = -h) has no partner.
    for (int i = h; i < n; ++i) buffer[i] = PipSample(K, w, i - h);
    for (int i = h + 1; i < n; ++i) buffer[2 * h - i] = buffer[i];
    if (n % 2 == 0 && n > 0) buffer[0] = PipSample(K, w, -h);
    return n;
}

double MatchingToneHz(int note, int cent) {
    return 440.0 * std::pow(2.0, (note + (cent - 100) * 0.01 - 64) * kTwelfth);
}

double MatchingToneAmplitude(double o) {
    if (o <= 100) return kMatchingTonePeak;
    if (o <= 200) return 57332 - 245.66 * o;
    if (o <= 500) return 11507 - 16.533 * o;
    if (o <= 1000) return 4250 - 2.02 * o;
    if (o <= 2000) return 2750 - 0.52 * o;
    if (o <= 5000) return 1783.3 - 0.0367 * o;
    if (o <= 10000) return 0.6 * o - 1400;
    if (o <= 16000) return 4.6943 * o - 42343;
    return kMatchingTonePeak;
}

int GenerateMatchingToneStep(StudyRecord& r, PitchSliders& sliders, int16_t* buffer) {
    const int cent = sliders.CentPosition();
    const int note = sliders.NotePosition();
    const double target = MatchingToneHz(note, cent);
    const double prev = g_dTonePrevHz;
    const double diff = target - prev;
    double phase = g_dTonePhase;
    // The phase runs on from sample to sample and stays scalar; the cosines go in chunks that
    // stay in the first-level cache.
    constexpr int kChunk = 240;
    static_assert(kStreamBlockSamples % kChunk == 0 && kChunk % 4 == 0);
    double phases[kChunk], amplitudes[kChunk], cosines[kChunk];
    for (int start = 0; start < kStreamBlockSamples; start += kChunk) {
        for (int j = 0; j < kChunk; ++j) {
            const double o = prev + diff * ((start + j) * kSampleSeconds) * 10;
            r.m_dMatchHz = o;
            phase = phase + kPi * o * kHalfSampleSeconds;
            phases[j] = phase;
            amplitudes[j] = MatchingToneAmplitude(o);
        }
        // The phase only grows (the tone's frequency is above 0), so the chunk's last is its largest.
        if (std::fabs(phases[kChunk - 1]) < kVectorCosineLargestFast) {
            VectorCosines(phases, cosines, kChunk);
            for (int j = 0; j < kChunk; ++j) buffer[start + j] = ExactlyTruncated(amplitudes[j], cosines[j], phases[j]);
        } else {
            for (int j = 0; j < kChunk; ++j) buffer[start + j] = ToSample(amplitudes[j] * std::cos(phases[j]));
        }
    }
    g_dTonePhase = phase;
    g_dTonePrevHz = target;
    return kStreamBlockSamples;
}

int GenerateBlock(StudyRecord& r, PitchSliders& sliders, int16_t* buffer) {
    switch (r.m_nState) {
        case STATE_RANGE_SWEEP: return GenerateSweepStep(r, buffer);
        case STATE_PLAY_PIP: return GenerateTonePip(r, buffer);
        case STATE_PITCH_MATCH: return GenerateMatchingToneStep(r, sliders, buffer);
        default: return GenerateSilence(buffer);
    }
}
