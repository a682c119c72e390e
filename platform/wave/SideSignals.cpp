/*
 * Renders a faded sine tone and a decoded sound as float samples, and converts a sound to mono at
 * another rate. Request hands a tone over through atomics, and the next Render starts it at its
 * first frame, replacing one still playing. Both renderers fill every frame asked for, with
 * silence once their signal has ended.
 */
#include "platform/wave/SideSignals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kFadeSeconds = 0.005;
constexpr float kLevel = 0.3f;

}  // namespace

void ToneSignal::Request(DWORD frequency, DWORD milliseconds) {
    m_frequency.store(frequency);
    m_milliseconds.store(milliseconds);
    // Comes last: the release pairs with Render's acquire, so a new count is never seen without
    // its frequency and length.
    m_sequence.fetch_add(1, std::memory_order_release);
}

float ToneSignal::Envelope() const {
    long fromEnd = m_length - 1 - m_done;
    long edge = std::min(m_done, fromEnd);
    // A one-sample tone has m_fade 0 and returns here, before the division.
    if (edge >= m_fade) return 1.0f;
    double x = (static_cast<double>(edge) + 0.5) / static_cast<double>(m_fade);
    return static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * x));
}

void ToneSignal::Render(float* out, unsigned long frames) {
    unsigned sequence = m_sequence.load(std::memory_order_acquire);
    if (sequence != m_seen) {
        m_seen = sequence;
        m_step = 2.0 * std::numbers::pi * m_frequency.load() / kRate;
        m_phase = 0.0;
        m_length = std::lround(m_milliseconds.load() * kRate / 1000.0);
        m_done = 0;
        m_fade = std::min(std::lround(kFadeSeconds * kRate), m_length / 2);
    }
    for (unsigned long i = 0; i < frames; ++i) {
        if (m_done < m_length) {
            out[i] = kLevel * Envelope() * static_cast<float>(std::sin(m_phase));
            m_phase = std::fmod(m_phase + m_step, 2.0 * std::numbers::pi);
            ++m_done;
        } else {
            out[i] = 0.0f;
        }
    }
}

void LoopedSound::Render(float* out, unsigned long frames) {
    auto channels = static_cast<size_t>(m_sound.channels);
    size_t total = m_sound.FrameCount();
    for (unsigned long i = 0; i < frames; ++i) {
        // Without looping the position stays at the end, which gives silence; an empty sound is
        // silent even when looped.
        if (m_position == total) {
            if (m_loop) m_position = 0;
        }
        for (size_t c = 0; c < channels; ++c) {
            *out++ = m_position < total ? m_sound.frames[m_position * channels + c] : 0.0f;
        }
        if (m_position < total) ++m_position;
    }
}

DecodedSound ToMono(const DecodedSound& from, int rate) {
    size_t inFrames = from.FrameCount();
    std::vector<float> mono(inFrames);
    for (size_t i = 0; i < inFrames; ++i) {
        float sum = 0.0f;
        for (int c = 0; c < from.channels; ++c) {
            sum += from.frames[i * static_cast<size_t>(from.channels) + static_cast<size_t>(c)];
        }
        mono[i] = sum / static_cast<float>(from.channels);
    }
    DecodedSound to;
    to.rate = rate;
    to.channels = 1;
    // From 48000 to 96000 the step is 0.5: 100 frames become 200, and output frame 3 lies at 1.5,
    // halfway between inputs 1 and 2. Empty input yields no output frames, so the modulo by
    // inFrames isn't reached.
    double step = static_cast<double>(from.rate) / rate;
    auto outFrames = static_cast<size_t>(std::floor(static_cast<double>(inFrames) / step));
    to.frames.resize(outFrames);
    for (size_t i = 0; i < outFrames; ++i) {
        double at = static_cast<double>(i) * step;
        auto k = static_cast<size_t>(at);
        auto t = static_cast<float>(at - static_cast<double>(k));
        float next = mono[(k + 1) % inFrames];  // wraps: the loop's start follows its end
        to.frames[i] = mono[k] + t * (next - mono[k]);
    }
    return to;
}
