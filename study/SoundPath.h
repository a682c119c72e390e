#pragma once
// What the study knows of its sound path: where the wave device's stream goes (a sound server,
// the rate of its sink, the server's latencies), the calibration in force with the level ceiling,
// and the study's dry spells told apart. A break cut into continuous sound (the sweep, the
// matching tone, the sound check's loop); a gap only lengthened a silence (after a pip, or in a
// block of silence) and is harmless.

#include "platform/wave/AudioDeviceRoute.h"
#include "platform/wave/SoundSettings.h"
#include "platform/window/WinTypes.h"
#include "store/SessionEvents.h"

#include <optional>
#include <string>
#include <vector>

struct SoundPath {
    std::string device;  // the wave device's name, which its calibration is stored under
    WaveStreamRoute route;
    std::optional<DeviceCalibration> calibration;
    double ceilingDbSpl = kDefaultCeilingDbSpl;
    unsigned long breaks = 0;
    unsigned long gaps = 0;
};

enum class DrySpell { Break, Gap };

// What a dry spell of the wave device cut into, told by the state stamped on the buffer that
// played out last (MM_WOM_UNDERRUN): a sweep or matching-tone block was followed by silence
// where its next block should have been.
DrySpell ClassifyDrySpell(DWORD_PTR stamp);

// The peaks of the pips and of the matching tone in dB SPL under `calibration`, which measured
// a steady sine at the pips' peak amplitude: the same level for a sine of the same peak.
double PipPeakDbSpl(const DeviceCalibration& calibration);
double TonePeakDbSpl(const DeviceCalibration& calibration);

// The texts of the boxes shown before the study starts; empty when all is well: a sound server
// whose sink does not run at 96000 Hz, and a calibrated level above the ceiling.
std::string SinkRateWarning(const WaveStreamRoute& route);
std::string CeilingWarning(const SoundPath& path);

// The session's facts of the path (names as the results report reads them):
//   sound.sink                     the sink's name; "none" without a sound server; "unknown: why"
//   sound.server                   the server and its version
//   sound.sink_rate_hz             the rate the sink runs at
//   sound.server_latency_ms        the two below together
//   sound.server_buffer_latency_ms what the server holds of our stream
//   sound.server_sink_latency_ms   what the sink holds (the latency it is set up for)
//   sound.breaks, sound.gaps       the dry spells so far
//   calibration.db_spl             the calibration tone's level; "none" without a calibration
//   calibration.date               the day it was measured
//   level.pip_peak_db_spl, level.tone_peak_db_spl, level.ceiling_db_spl
// The server's facts only where the stream reaches a server that answered, the levels only
// with a calibration.
std::vector<SessionFact> SoundPathFactsOf(const SoundPath& path);
