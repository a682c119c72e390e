/*
 * Plays a steady tone by keeping two buffers in circulation on the wave device. The constructor
 * computes the samples once, Open() queues them, and event() sends each buffer out again when the
 * device reports it done, until Close() ends the cycle. The headers point into m_samples, so that
 * vector must keep its storage while the device is open.
 */
#include "app/calibrate/CalibrationTone.h"

#include "audio/SignalSynthesis.h"

#include <cmath>

namespace {

// Holds 9600 / 96 = 100 whole periods, so the end of a buffer joins the start of the next without
// a jump.
constexpr int kBlockSamples = 9600;
constexpr unsigned kHeaderSize = sizeof(WAVEHDR);

}  // namespace

std::vector<int16_t> CalibrationToneSamples(size_t count) {
    // 4 * atan(1) is pi, so each sample advances the phase by a 96th of a turn.
    const double step = 2.0 * (4.0 * std::atan(1.0)) * kCalibrationToneHz / kWaveOutRate;
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) {
        // The phase from the sample's place in its period, so that no error builds up.
        samples[i] = static_cast<int16_t>(kCalibrationTonePeak * std::cos(step * static_cast<double>(i % 96)));
    }
    return samples;
}

CalibrationTone::CalibrationTone() : m_samples(CalibrationToneSamples(2 * static_cast<size_t>(kBlockSamples))) {}

CalibrationTone::~CalibrationTone() { Close(); }

MMRESULT CalibrationTone::Open(bool playing) {
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, kWaveOutRate, 2 * kWaveOutRate, 2, 16, 0};
    if (MMRESULT result = waveOutOpen(&m_device, WAVE_MAPPER, &format, this, 0, CALLBACK_WINDOW)) {
        m_device = nullptr;
        return result;
    }
    if (!playing) return MMSYSERR_NOERROR;
    for (int j = 0; j < 2; ++j) {
        WAVEHDR& header = m_headers[j];
        header.lpData = reinterpret_cast<char*>(m_samples.data() + static_cast<ptrdiff_t>(j) * kBlockSamples);
        // Counted in bytes: 9600 samples of two bytes make 19200.
        header.dwBufferLength = 2 * kBlockSamples;
        waveOutPrepareHeader(m_device, &header, kHeaderSize);
        waveOutWrite(m_device, &header, kHeaderSize);
    }
    return MMSYSERR_NOERROR;
}

void CalibrationTone::Close() {
    if (!m_device) return;
    // Set before the reset, which hands back the queued buffers, so that event() does not queue
    // them again.
    m_closing = true;
    waveOutReset(m_device);
    waveOutClose(m_device);
    m_device = nullptr;
}

// Each buffer that comes back goes out again as it is: the tone never changes.
bool CalibrationTone::event(QEvent* e) {
    if (e->type() != WindowMessageEvent::EventType()) return QObject::event(e);
    const auto* message = static_cast<WindowMessageEvent*>(e);
    if (m_closing || reinterpret_cast<HWAVEOUT>(message->wParam()) != m_device) return true;
    if (message->message() == MM_WOM_DONE) {
        auto* header = reinterpret_cast<WAVEHDR*>(message->lParam());
        waveOutPrepareHeader(m_device, header, kHeaderSize);
        waveOutWrite(m_device, header, kHeaderSize);
    } else if (message->message() == MM_WOM_FAILED && message->lParam() == WOM_FAILED_STREAM && onFailed) {
        onFailed();
    }
    return true;
}
