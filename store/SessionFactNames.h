#pragma once
// The names of the session facts (SessionFact) that the results read: the sound path and the
// calibration in force, recorded whenever they are known. A number goes in SessionFact::number
// (its text then holds the unit or nothing); the sink's name and the calibration's date are text.

namespace fact_names {
constexpr const char* kBreaks = "sound.breaks";                   // times the sound stopped mid-study
constexpr const char* kGaps = "sound.gaps";                       // dry spells the sound server saw
constexpr const char* kSink = "sound.sink";                       // the sound server's sink
constexpr const char* kSinkRateHz = "sound.sink_rate_hz";
constexpr const char* kServerLatencyMs = "sound.server_latency_ms";
constexpr const char* kCalibrationDbSpl = "calibration.db_spl";   // the reference's level, dB SPL
constexpr const char* kCalibrationDate = "calibration.date";
constexpr const char* kPipPeakDbSpl = "level.pip_peak_db_spl";     // the loudest pip as played
constexpr const char* kTonePeakDbSpl = "level.tone_peak_db_spl";   // the loudest matching tone as played
}  // namespace fact_names
