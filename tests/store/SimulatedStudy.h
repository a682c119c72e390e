#pragma once
// A whole study driven through the pure record functions the way the view drives them, with a
// scripted participant, reporting every event the view reports. A sink that returns false has
// "died": the study stops there, as a killed program would.

#include "audio/SignalSynthesis.h"
#include "store/ResumeState.h"
#include "store/SessionEvents.h"
#include "store/StudyEvents.h"
#include "record/HearingRange.h"
#include "record/RandomSource.h"
#include "record/RangeSweep.h"
#include "record/StudyRecord.h"
#include "testing/ProcessWideReset.h"
#include "record/TrialScheduling.h"

#include <algorithm>
#include <functional>

class SimulatedStudy {
public:
    using Sink = std::function<bool(SessionEvent)>;

    explicit SimulatedStudy(Sink sink) : m_sink(std::move(sink)) {}

    void Start(int seed) {
        ResetProcessWideVariables();
        ResetStudyRecord(record, random, seed);
        m_note = 64;
        m_cent = 100;
    }

    // Returns false when the sink died while the pending pick was reported.
    bool Resume(const SessionLog& log) {
        ResetProcessWideVariables();
        const ResumeState state = ReduceSession(log);
        ApplyResumeState(state, record, random);
        m_note = state.note;
        m_cent = state.cent;
        m_toneOn = false;
        m_order = state.trialsPresented - 1;
        for (const LoggedEvent& logged : log.events) {
            if (const auto* t = std::get_if<TrialPresented>(&logged.event)) m_startNote = t->startNote;
        }
        return !state.pickPending || Pick();
    }

    bool Finished() const { return record.m_nTrialsDone >= record.m_nTrialsTotal; }

    // Runs until the study is finished or the sink dies; true when finished.
    bool Run() {
        while (!Finished()) {
            if (!Step()) return false;
        }
        return true;
    }

    StudyRecord record;
    LcgRandom random;

private:
    // The participant's match depends on where the trial started and the refusals on the order,
    // so a resumed study that drew differently ends in a different protocol.
    int TargetNote(int cell) const { return std::clamp(m_startNote + cell % 5 - 2, 0, 132); }
    static int TargetCent(int cell) { return 100 + (cell * 13) % 21 - 10; }
    bool Refuses(int cell) const { return (m_order * 3 + cell) % 7 == 0; }

    bool Report(SessionEvent event) { return m_sink(std::move(event)); }

    bool Step() {
        StudyRecord& r = record;
        if (r.m_nRangeTestsDone < r.m_nRangeTestsTotal) return SweepStep();
        if (!g_bExclusionDone) {
            ComputeMeanLimits(r);
            g_bExclusionDone = 1;
            ExcludeCellsOutsideMeans(r);
            return Report(ExclusionOf(r)) && Pick();
        }
        return TrialStep();
    }

    bool SweepStep() {
        StudyRecord& r = record;
        if (r.m_nState != STATE_RANGE_SWEEP) {
            r.m_nState = STATE_RANGE_SWEEP;
            const SweepSetting sweep = SweepForTest(r.m_nOrderBit, r.m_nRangeTestsDone);
            BeginSweep(r, sweep);
            return Report(SweepStarted{0, r.m_nRangeTestsDone,
                                       sweep.startHz > 1000.0 ? SweepDirection::Falling : SweepDirection::Rising});
        }
        r.m_nState = STATE_IDLE;
        const bool rising = r.m_dSweepStartHz < 1000.0;
        if (!m_timedOut) {
            // The first sweep of each run runs out of time once: nothing is counted or stored.
            m_timedOut = true;
            r.m_nSweepSample = static_cast<int>(r.m_dSweepSeconds * kSampleRate);
            return Report(SweepStopped{0, 0, SweepDirection::Rising, SweepEnd::ByTimeout, r.m_nSweepSample, false, 0});
        }
        r.m_nSweepSample = rising ? 40 * kSampleRate : 30 * kSampleRate;  // 167.3 Hz and 13000 Hz
        const double t = static_cast<double>(r.m_nSweepSample) / kSampleRate;
        r.m_dSweepNowHz = r.m_dSweepStartHz + t * (r.m_dSweepEndHz - r.m_dSweepStartHz) / r.m_dSweepSeconds;
        r.m_nRangeTestsDone += 1;
        const bool stored = StoreSweepLimit(r);
        return Report(
            SweepStopped{0, 0, SweepDirection::Rising, SweepEnd::ByKey, r.m_nSweepSample, stored, r.m_dSweepNowHz});
    }

    // PickNextTrial with the sliders the test keeps.
    bool Pick() {
        StudyRecord& r = record;
        if (r.m_nTrialsDone >= r.m_nTrialsTotal) return true;
        SelectNextCell(r, random);
        r.m_bPipPlayed = false;
        r.m_bToneTried = false;
        const int d = DetuneSemitones(random.Draw());
        m_note = std::clamp(m_note - d, 0, 132);
        m_cent = 100;
        m_startNote = m_note;
        m_order += 1;
        m_secondPip = false;
        return Report(TrialPresentedOf(r, m_note, m_cent, random.DrawsSinceSeed()));
    }

    bool TrialStep() {
        StudyRecord& r = record;
        const int cell = CellIndex(r.m_nSelFreq, r.m_nSelDur);
        if (!r.m_bPipPlayed) {
            r.m_bPipPlayed = true;
            return Report(PipPlayed{});
        }
        if (!r.m_bToneTried) {
            r.m_bToneTried = true;
            m_toneOn = true;
            r.m_dMatchHz = MatchingToneHz(m_note, m_cent);
            return Report(ToneSwitched{0, 0, true});
        }
        if (m_toneOn && (m_note != TargetNote(cell) || m_cent != TargetCent(cell))) {
            if (m_note != TargetNote(cell)) {
                m_note += m_note < TargetNote(cell) ? 1 : -1;
                m_cent = 100;
            } else {
                m_cent = TargetCent(cell);
            }
            r.m_dMatchHz = MatchingToneHz(m_note, m_cent);
            return Report(SliderMoved{0, 0, m_note, m_cent});
        }
        if (m_toneOn) {
            m_toneOn = false;
            return Report(ToneSwitched{0, 0, false});
        }
        if (cell % 4 == 0 && !m_secondPip) {
            m_secondPip = true;
            return Report(PipPlayed{});
        }
        const bool matched = !Refuses(cell);
        r.m_Cells[cell] = matched ? ResultCell{r.m_dMatchHz, CELL_MATCHED} : ResultCell{0.0, CELL_REFUSED};
        r.m_nTrialsDone += 1;
        TrialAnswered answer;
        answer.matched = matched;
        answer.finalNote = m_note;
        answer.finalCent = m_cent;
        answer.matchedHz = r.m_dMatchHz;
        return Report(answer) && Pick();
    }

    Sink m_sink;
    int m_note = 64;
    int m_cent = 100;
    bool m_toneOn = false;
    bool m_secondPip = false;
    bool m_timedOut = false;
    int m_startNote = 64;
    int m_order = -1;
};
