#pragma once
// The names of the session facts (SessionFact) that the results read: the sound path and the
// calibration in force, recorded whenever they are known. A number goes in SessionFact::number
// (its text then holds the unit or nothing); the sink's name and the calibration's date are text.

namespace fact_names {
constexpr const char* kBooth = "session.booth";  // the host name the session started on
constexpr const char* kBreaks = "sound.breaks";  // dry spells inside continuous sound: sweep, tone, sound-check loop
constexpr const char* kGaps = "sound.gaps";      // dry spells after a finished pip, into silence
constexpr const char* kSink = "sound.sink";      // the sound server's sink
constexpr const char* kSinkRateHz = "sound.sink_rate_hz";
constexpr const char* kServer = "sound.server";                      // its name and version
constexpr const char* kServerLatencyMs = "sound.server_latency_ms";  // the two below together
constexpr const char* kServerBufferLatencyMs = "sound.server_buffer_latency_ms";
constexpr const char* kServerSinkLatencyMs = "sound.server_sink_latency_ms";
constexpr const char* kCalibrationDbSpl = "calibration.db_spl";  // the reference's level, dB SPL
constexpr const char* kCalibrationDate = "calibration.date";
constexpr const char* kPipPeakDbSpl = "level.pip_peak_db_spl";    // the loudest pip as played
constexpr const char* kTonePeakDbSpl = "level.tone_peak_db_spl";  // the loudest matching tone as played
constexpr const char* kCeilingDbSpl = "level.ceiling_db_spl";     // the level the study warns above
}  // namespace fact_names
