#pragma once
// The calibration tone: a steady 1000 Hz sine at the pips' peak amplitude, played through the
// wave device exactly as the study plays its blocks (the same device, stream and format), two
// 0.1 s buffers queued again as each comes back, until stopped.

#include "platform/wave/WaveOut.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <vector>

constexpr double kCalibrationToneHz = 1000.0;

// `count` samples of the tone from its phase 0, cosine phase like the pips: 96 samples make one
// period, so every 0.1 s block is the same. Values are truncated toward zero, like every sample
// the study plays.
std::vector<int16_t> CalibrationToneSamples(size_t count);

class CalibrationTone final : public QObject {
public:
    CalibrationTone();
    ~CalibrationTone() override;

    // Opens the wave device. Playing: both buffers queued; otherwise the device stays open and
    // silent. Returns the open's result code.
    MMRESULT Open(bool playing);
    HWAVEOUT Device() const { return m_device; }
    // Called once when the device's stream stops for good (MM_WOM_FAILED).
    std::function<void()> onFailed;
    // Stops the tone and closes the device.
    void Close();

    bool event(QEvent* e) override;

private:
    HWAVEOUT m_device = nullptr;
    std::vector<int16_t> m_samples;
    WAVEHDR m_headers[2]{};
    bool m_closing = false;
};
