#pragma once
// Studies of made-up participants recorded into a store as the program records them: the study
// driven by SimulatedStudy through a SessionRecorder, with facts about the sound path, and cut,
// continued, left unfinished or given up as asked.

#include "store/SessionFactNames.h"
#include "store/SessionRecorder.h"

#include "tests/store/SimulatedStudy.h"

#include <cstdint>
#include <string>
#include <vector>

struct StudyPlan {
    std::string participant;
    int seed = 1;
    enum Ending { Finished, Unfinished, Abandoned } ending = Finished;
    bool resumed = false;  // cut half way and continued by a second run
    int underruns = 0;
    std::vector<SessionFact> facts;
};

// The sound path's facts as the program records them, varied by `k`.
inline std::vector<SessionFact> SoundFacts(int k) {
    using namespace fact_names;
    return {
        {0, kSink, "sonivex_booth_" + std::to_string(k % 3), std::nullopt},
        {0, kSinkRateHz, "Hz", 96000.0},
        {0, kServerLatencyMs, "ms", 30.0 + 0.5 * k},
        {0, kBreaks, "", double(k % 2)},
        {0, kGaps, "", double(k % 4)},
        {0, kCalibrationDbSpl, "dB SPL", 94.0},
        {0, kCalibrationDate, "2026-12-0" + std::to_string(1 + k % 9), std::nullopt},
        {0, kPipPeakDbSpl, "dB SPL", 78.0 + 0.25 * k},
        {0, kTonePeakDbSpl, "dB SPL", 72.5},
    };
}

// Records the study `plan` into `store`; `clock` (UTC ms) moves on by a varied step at every event,
// so that response times differ. Returns the session's id; *record, when given, gets the study's
// record as it ended.
inline std::string RecordStudy(const StoreConnection& store, const StudyPlan& plan, int64_t* clock,
                               StudyRecord* record = nullptr) {
    RecorderOptions options;
    options.clock = [clock] { return *clock += 120 + (*clock / 13) % 1900; };
    const int cutAfter = plan.resumed || plan.ending != StudyPlan::Finished ? 250 : -1;  // in the trials
    std::string id;
    {
        SessionRecorder recorder(store, options);
        int events = 0;
        SimulatedStudy study([&](SessionEvent e) {
            if (cutAfter >= 0 && events >= cutAfter) return false;
            ++events;
            recorder.Record(std::move(e));
            return true;
        });
        study.Start(plan.seed);
        SessionStart start;
        start.programVersion = "1.0";
        start.seed = plan.seed;
        start.draws = study.random.DrawsSinceSeed();
        start.participant = plan.participant;
        start.audioBackend = "portaudio";
        start.deviceName = "pulse";
        start.hostApi = "ALSA";
        start.reportedLatencyMs = 20.0;
        id = recorder.BeginSession(start);
        for (const SessionFact& fact : plan.facts) recorder.Record(fact);
        if (study.Run()) {
            recorder.Record(ProtocolSaved{0, "/home/lab/" + plan.participant + ".xls", true, ""});
            recorder.EndSession(plan.underruns, true);
        }
        if (plan.ending == StudyPlan::Abandoned) recorder.MarkAbandoned(id);
        recorder.Flush();
        if (record) *record = study.record;
    }
    if (!plan.resumed) return id;
    SessionRecorder recorder(store, options);
    const std::optional<SessionLog> log = recorder.LoadSession(id);
    if (!log) return id;
    recorder.ContinueSession(*log, "1.0");
    SimulatedStudy study([&](SessionEvent e) {
        recorder.Record(std::move(e));
        return true;
    });
    if (study.Resume(*log) && study.Run()) {
        recorder.Record(ProtocolSaved{0, "/home/lab/" + plan.participant + ".xls", true, ""});
        recorder.EndSession(plan.underruns, true);
    }
    recorder.Flush();
    if (record) *record = study.record;
    return id;
}
