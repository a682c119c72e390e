// The sound path: what the start-up learns of it and warns about, the dry spells the device
// reports, and the session's facts of it.
#include "study/SoundPath.h"

#include "audio/SignalSynthesis.h"
#include "platform/wave/SoundPlayer.h"
#include "platform/wave/WaveOutPath.h"
#include "record/CFormat.h"
#include "store/SessionFactNames.h"
#include "study/SonivexView.h"
#include "study/StudyText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The falling sweep starts here; a sink at up to twice that rate cannot play its start.
constexpr double kHighestStimulusHz = 24000.0;

// The placeholders take the server, the sink's name and its rate, in that order. The 96000 is
// written into the text while the test uses kWaveOutRate, so the two must be changed together.
const char kSinkRateWarning[] =
    "Звук исследования идёт через звуковой сервер (%s), и его приёмник «%s» работает на частоте "
    "%.0f Гц, а не на 96000 Гц.\n\nСервер пересчитывает каждый стимул на свою частоту, и участник слышит "
    "не те отсчёты, что рассчитала программа.";
// Starts with a space because it is appended straight after the last sentence of kSinkRateWarning.
const char kHighFrequenciesLost[] =
    " Частоты от %.0f Гц и выше (половина частоты приёмника) прозвучать не могут, в том числе начало "
    "нисходящей развёртки от 24000 Гц.";
const char kSinkRateRemedy[] =
    "\n\nЧто сделать: настройте звуковой сервер на 96 кГц (PipeWire: default.clock.rate и "
    "default.clock.allowed-rates; PulseAudio: default-sample-rate и alternate-sample-rate в daemon.conf) "
    "или выберите аппаратное устройство напрямую: sonivex --audio-device ИМЯ (список устройств: sonivex "
    "--list-audio-devices).";
const char kCeilingWarning[] =
    "Звук будет громче допустимого.\n\nПо калибровке устройства «%s» от %s пики стимулов достигают "
    "%.1f дБ УЗД, а потолок — %.1f дБ УЗД.\n\nУменьшите громкость и откалибруйте устройство заново "
    "(sonivex-calibrate), прежде чем начинать исследование. Потолок задаётся в researcher.ini: [sound] "
    "ceiling_db_spl.";

// The factor is 20 because the ratio is of amplitudes: 1 gives 0 dB, 10 gives 20 dB and one half
// about -6 dB. The ratio must be above zero.
double Decibels(double amplitudeRatio) { return 20.0 * std::log10(amplitudeRatio); }

SessionFact Text(const char* name, std::string text) { return {0, name, std::move(text), std::nullopt}; }

// Here the text field holds the unit and the value goes into the last field, which Text leaves
// empty.
SessionFact Number(const char* name, double value, const char* unit) { return {0, name, unit, value}; }

// The sink's own latency setting; a sink with a fixed latency tells only what it holds now.
double SinkLatencySeconds(const SoundServerStream& stream) {
    // A configured latency of zero counts as not set, and the stream's current figure is used
    // instead.
    return stream.sink.configuredLatencySeconds > 0.0 ? stream.sink.configuredLatencySeconds
                                                      : stream.sinkLatencySeconds;
}

// The sink fact is written in all three cases, so a reader can tell from it why the other server
// facts are absent.
void AddRouteFacts(const WaveStreamRoute& route, std::vector<SessionFact>& facts) {
    switch (route.reach) {
        case StreamReach::NoServer: facts.push_back(Text(fact_names::kSink, "none")); return;
        case StreamReach::Unknown: facts.push_back(Text(fact_names::kSink, "unknown: " + route.error)); return;
        case StreamReach::SoundServer: break;
    }
    const SoundServerStream& stream = route.stream;
    // The route holds seconds and the facts milliseconds: 0.02 s in the buffer and 0.03 s in the
    // sink become 20, 30 and a total of 50.
    const double bufferMs = 1000.0 * stream.bufferLatencySeconds;
    const double sinkMs = 1000.0 * SinkLatencySeconds(stream);
    facts.push_back(Text(fact_names::kSink, stream.sink.name));
    facts.push_back(Text(fact_names::kServer, route.server));
    facts.push_back(Number(fact_names::kSinkRateHz, stream.sink.rate, "Hz"));
    facts.push_back(Number(fact_names::kServerLatencyMs, bufferMs + sinkMs, "ms"));
    facts.push_back(Number(fact_names::kServerBufferLatencyMs, bufferMs, "ms"));
    facts.push_back(Number(fact_names::kServerSinkLatencyMs, sinkMs, "ms"));
}

void AddCalibrationFacts(const SoundPath& path, std::vector<SessionFact>& facts) {
    // The level fact then holds the text "none" instead of a number, so readers must accept both
    // forms.
    if (!path.calibration) {
        facts.push_back(Text(fact_names::kCalibrationDbSpl, "none"));
        return;
    }
    const DeviceCalibration& calibration = *path.calibration;
    facts.push_back(Number(fact_names::kCalibrationDbSpl, calibration.dbSpl, "dB SPL"));
    facts.push_back(Text(fact_names::kCalibrationDate, calibration.date));
    facts.push_back(Number(fact_names::kPipPeakDbSpl, PipPeakDbSpl(calibration), "dB SPL"));
    facts.push_back(Number(fact_names::kTonePeakDbSpl, TonePeakDbSpl(calibration), "dB SPL"));
    facts.push_back(Number(fact_names::kCeilingDbSpl, path.ceilingDbSpl, "dB SPL"));
}

// An empty text means nothing went wrong, so callers can pass their problem string on without
// testing it.
void SayOnStderr(const std::string& problem) {
    if (!problem.empty()) std::fprintf(stderr, "sonivex: %s\n", problem.c_str());
}

}  // namespace

// Only the two continuous states count as a break; any other stamp is a gap. The stamp is used
// because the study may have moved to another state by the time the message arrives.
DrySpell ClassifyDrySpell(DWORD_PTR stamp) {
    return stamp == STATE_RANGE_SWEEP || stamp == STATE_PITCH_MATCH ? DrySpell::Break : DrySpell::Gap;
}

// Shifts the calibrated level by the ratio of the peaks. With equal peaks the shift is 0 dB and
// the result is calibration.dbSpl itself.
double PipPeakDbSpl(const DeviceCalibration& calibration) {
    return calibration.dbSpl + Decibels(kFullScale / kCalibrationTonePeak);
}

// A tone with half the calibration peak would come out about 6 dB below the calibrated level.
double TonePeakDbSpl(const DeviceCalibration& calibration) {
    return calibration.dbSpl + Decibels(kMatchingTonePeak / kCalibrationTonePeak);
}

std::string SinkRateWarning(const WaveStreamRoute& route) {
    if (route.reach != StreamReach::SoundServer) return {};
    const SoundServerSink& sink = route.stream.sink;
    if (sink.rate == kWaveOutRate) return {};
    std::string text = CFormat(StudyText(kSinkRateWarning).c_str(), route.server.c_str(), sink.name.c_str(), sink.rate);
    // Half the sink's rate is the highest frequency it can play. At 48000 Hz that is 24000, which
    // meets the limit, so the sentence is added; at 88200 Hz it is 44100 and the sentence is left
    // out.
    if (sink.rate / 2.0 <= kHighestStimulusHz)
        text += CFormat(StudyText(kHighFrequenciesLost).c_str(), sink.rate / 2.0);
    return text + StudyText(kSinkRateRemedy);
}

std::string CeilingWarning(const SoundPath& path) {
    if (!path.calibration) return {};
    // The louder of the two stimuli decides. A peak exactly at the ceiling passes: with a ceiling
    // of 85, a peak of 85.0 gives no warning and 85.1 does.
    const double peak = std::max(PipPeakDbSpl(*path.calibration), TonePeakDbSpl(*path.calibration));
    if (peak <= path.ceilingDbSpl) return {};
    return CFormat(StudyText(kCeilingWarning).c_str(), path.device.c_str(), path.calibration->date.c_str(), peak,
                   path.ceilingDbSpl);
}

std::vector<SessionFact> SoundPathFactsOf(const SoundPath& path) {
    std::vector<SessionFact> facts;
    AddRouteFacts(path.route, facts);
    facts.push_back(Number(fact_names::kBreaks, static_cast<double>(path.breaks), ""));
    facts.push_back(Number(fact_names::kGaps, static_cast<double>(path.gaps), ""));
    AddCalibrationFacts(path, facts);
    return facts;
}

// Right after the device has opened and before the study starts: what the server does with the
// stream, which calibration holds, and a box for each thing the researcher must put right.
void CSonivexView::CheckSoundPath() {
    // Clears what an earlier study in this view had learned and counted.
    m_SoundPath = SoundPath{};
    // The player's count is not reset here, so its value now is kept as the baseline that
    // SoundPathFacts subtracts.
    m_nSoundUnderflowsAtStart = SoundPlayerUnderflowCount();
    m_SoundPath.device = WaveOutDescribe(m_hWaveOut).deviceName;
    m_SoundPath.route = WaveOutRoute(m_hWaveOut);
    std::string problem;
    // The calibration is looked up by device name, so the name has to be filled in first.
    m_SoundPath.calibration = LoadCalibration(m_SoundPath.device, problem);
    SayOnStderr(problem);
    // Cleared so that a calibration problem is not printed a second time as a problem with the
    // ceiling.
    problem.clear();
    m_SoundPath.ceilingDbSpl = LoadCeilingDbSpl(problem);
    SayOnStderr(problem);
    // An unknown route gets no box, since SinkRateWarning stays silent without a sink rate to
    // judge; it is only told on stderr.
    if (m_SoundPath.route.reach == StreamReach::Unknown) {
        SayOnStderr("the sound server did not say at what rate it plays the study: " + m_SoundPath.route.error);
    }
    // Both texts are made before the first box opens, and the boxes then appear one after the
    // other.
    for (const std::string& warning : {SinkRateWarning(m_SoundPath.route), CeilingWarning(m_SoundPath)}) {
        if (warning.empty()) continue;
        m_strText = warning;
        MessageBox(m_strText, nullptr, MB_OK);
    }
}

void CSonivexView::OnWaveUnderrun(HWAVEOUT device, LPARAM stamp) {
    // A message from an earlier device must not count for this study. The null test matters when
    // no device is open, because a null handle would then equal m_hWaveOut.
    if (device == nullptr || device != m_hWaveOut) return;
    if (ClassifyDrySpell(static_cast<DWORD_PTR>(stamp)) == DrySpell::Break) {
        m_SoundPath.breaks += 1;
        WaveOutCountBreak();
    } else {
        m_SoundPath.gaps += 1;
    }
}

// The server's latencies as the device last heard them: settled a moment after the start.
std::vector<SessionFact> CSonivexView::SoundPathFacts() const {
    // The sums are made on a copy, so calling this repeatedly never adds the same underflows
    // twice.
    SoundPath path = m_SoundPath;
    // With the device closed, the route learned at start-up is reported instead.
    if (m_hWaveOut != nullptr) path.route = WaveOutRoute(m_hWaveOut);
    // Underflows of the sound check count as breaks because its loop is continuous sound. With 3
    // at the start and 5 now, 2 are added.
    path.breaks += SoundPlayerUnderflowCount() - m_nSoundUnderflowsAtStart;
    return SoundPathFactsOf(path);
}
