// Beeps play on one stream of their own, opened at a beep and kept open, silent, until a second
// after the last beep has ended: a stream stopped sooner would lose the tone's end, and one kept
// open for good would cost wake-ups for nothing.

#include "platform/wave/Beep.h"

#include "platform/wave/AudioBackend.h"
#include "platform/wave/AudioBackendManual.h"
#include "platform/wave/AudioBackendPortAudio.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

namespace {

constexpr double kRate = 96000.0;
constexpr double kFadeSeconds = 0.005;
constexpr float kLevel = 0.3f;
constexpr int kIdleCloseMs = 1000;

struct ToneStream {
    PaStream* stream = nullptr;
    // A request: the UI thread stores frequency and length, then bumps the sequence number.
    std::atomic<DWORD> frequency{0};
    std::atomic<DWORD> milliseconds{0};
    std::atomic<unsigned> sequence{0};
    // The callback's own.
    unsigned seen = 0;
    double step = 0.0;  // phase step, radians per sample
    double phase = 0.0;
    long length = 0;
    long done = 0;
    long fade = 0;
};

ToneStream g_tone;

float Envelope(const ToneStream& tone) {
    long fromEnd = tone.length - 1 - tone.done;
    long edge = std::min(tone.done, fromEnd);
    if (edge >= tone.fade) return 1.0f;
    double x = (static_cast<double>(edge) + 0.5) / static_cast<double>(tone.fade);
    return static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * x));
}

int ToneCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                 PaStreamCallbackFlags, void* userData) {
    auto& tone = *static_cast<ToneStream*>(userData);
    unsigned sequence = tone.sequence.load(std::memory_order_acquire);
    if (sequence != tone.seen) {
        tone.seen = sequence;
        tone.step = 2.0 * std::numbers::pi * tone.frequency.load() / kRate;
        tone.phase = 0.0;
        tone.length = std::lround(tone.milliseconds.load() * kRate / 1000.0);
        tone.done = 0;
        tone.fade = std::min(std::lround(kFadeSeconds * kRate), tone.length / 2);
    }
    auto* out = static_cast<float*>(output);
    for (unsigned long i = 0; i < frames; ++i) {
        if (tone.done < tone.length) {
            out[i] = kLevel * Envelope(tone) * static_cast<float>(std::sin(tone.phase));
            tone.phase = std::fmod(tone.phase + tone.step, 2.0 * std::numbers::pi);
            ++tone.done;
        } else {
            out[i] = 0.0f;
        }
    }
    return paContinue;
}

bool EnsureToneStream() {
    if (g_tone.stream) return true;
    g_tone.stream = OpenPortAudioFloatStream(kRate, 1, ToneCallback, &g_tone);
    if (!g_tone.stream) return false;
    if (Pa_StartStream(g_tone.stream) != paNoError) {
        Pa_CloseStream(g_tone.stream);
        g_tone.stream = nullptr;
        return false;
    }
    return true;
}

// Closes the stream once the beeps are over; needs the UI thread's event loop.
QTimer* IdleTimer() {
    static QTimer* timer = nullptr;
    if (!timer && QCoreApplication::instance()) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, [] { StopBeeps(); });
    }
    return timer;
}

}  // namespace

BOOL Beep(DWORD frequency, DWORD milliseconds) {
    switch (SelectedAudioBackend()) {
    case AudioBackendKind::Manual:
        RecordManualBeep(frequency, milliseconds);
        return TRUE;
    case AudioBackendKind::Null:
        return TRUE;
    case AudioBackendKind::PortAudio:
        break;
    }
    if (!EnsureToneStream()) return FALSE;
    g_tone.frequency.store(frequency);
    g_tone.milliseconds.store(milliseconds);
    g_tone.sequence.fetch_add(1, std::memory_order_release);
    if (QTimer* timer = IdleTimer()) {
        timer->start(static_cast<int>(std::min<DWORD>(milliseconds, 60000)) + kIdleCloseMs);
    }
    return TRUE;
}

void StopBeeps() {
    if (!g_tone.stream) return;
    Pa_AbortStream(g_tone.stream);
    Pa_CloseStream(g_tone.stream);
    g_tone.stream = nullptr;
}
