/*
 * Predicts what a recorded study run must sound like and checks the recording against it sample by
 * sample. ReadKeyLog groups the logged keys by trial, PlanTrials runs them with the seed through a
 * StudyRecord to get cells and slider positions, and ReplayTrials moves one cursor through the
 * recording, pip first and tone next, until something differs. Tone blocks depend on the
 * process-wide g_dTonePrevHz and g_dTonePhase, so these are reset once before the walk and the
 * blocks must be matched in playing order.
 */
#include "tests/acceptance/study_replay.h"

#include "record/RandomSource.h"
#include "record/TrialScheduling.h"
#include "testing/ProcessWideReset.h"
#include "tests/acceptance/recording_file.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

constexpr int kSweepKeysBeforeTrials = 4;  // start and stop of both sweeps
constexpr size_t kToneStartSlack = 3;      // first samples of a tone block that may truncate to 0

std::string Trimmed(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const size_t last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

int ClampNote(int note) { return std::clamp(note, 0, 132); }

// Steps the cent slider by `step`; at its end it carries into the note instead.
void StepCents(SliderPositions& p, int step) {
    // The carry comes on the press after the end is reached: from note 64, cent 195 a step of 10
    // stops at 200, and the next gives note 65, cent 100. At note 132 only the cent returns to
    // 100.
    const bool atEnd = step > 0 ? p.cent >= 200 : p.cent <= 0;
    if (atEnd) {
        p.cent = 100;
        p.note = ClampNote(p.note + (step > 0 ? 1 : -1));
    } else {
        p.cent = std::clamp(p.cent + step, 0, 200);
    }
}

void StepNotes(SliderPositions& p, int step) {
    p.note = ClampNote(p.note + step);
    p.cent = 100;
}

const char* CellName(int freqIndex, int durIndex) {
    // The buffer is static, so each call overwrites the last name; use one name per message.
    // freqIndex indexes the table unchecked and must lie in 0 to 7.
    static char name[64];
    static const int kHz[kGridSize] = {125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    std::snprintf(name, sizeof name, "(%d, %d) %d Hz", freqIndex, durIndex, kHz[freqIndex]);
    return name;
}

bool HoldsAt(const std::vector<int16_t>& recording, size_t start, const int16_t* samples, size_t count) {
    return start + count <= recording.size() &&
           std::equal(samples, samples + count, recording.begin() + static_cast<std::ptrdiff_t>(start));
}

// One matching-tone block for `positions` from the glide state as it stands; the state moves on
// only when the recording holds that block at `at`.
bool MatchToneBlock(const std::vector<int16_t>& recording, size_t at, SliderPositions positions,
                    std::vector<int16_t>& block) {
    // Generating a block moves the glide state whether or not the block fits, so both values are
    // kept for the way back. The scratch record takes whatever the generator writes to a study.
    const double prevHz = g_dTonePrevHz;
    const double phase = g_dTonePhase;
    StudyRecord scratch;
    HeldSliders sliders(positions.note, positions.cent);
    const int n = GenerateMatchingToneStep(scratch, sliders, block.data());
    if (HoldsAt(recording, at, block.data(), static_cast<size_t>(n))) return true;
    g_dTonePrevHz = prevHz;
    g_dTonePhase = phase;
    return false;
}

struct ToneRun {
    size_t start = 0;
    size_t end = 0;
    size_t blocks = 0;
};

// The blocks of one run of the tone, each for one of the slider positions the trial went
// through, in their order (a block may skip positions that came between two refills).
ToneRun MatchToneRun(const std::vector<int16_t>& recording, size_t firstSound, size_t earliest,
                     const std::vector<SliderPositions>& steps) {
    std::vector<int16_t> block(kStreamBlockSamples);
    // NextNonZero overshoots when a tone opens with samples that truncate to 0, so earlier starts
    // are tried too: with firstSound 5000 and earliest 4999, both of these. firstSound must not be
    // below earliest, or the unsigned difference wraps.
    for (size_t back = 0; back <= kToneStartSlack && back <= firstSound - earliest; ++back) {
        ToneRun run{firstSound - back, firstSound - back, 0};
        size_t step = 0;
        for (;;) {
            // The search resumes at the position that matched last, because a slider left alone
            // yields several blocks, and it never goes back. Blocks made at A, A, C of the steps
            // A, B, C put step at 0, 0, 2.
            size_t next = step;
            while (next < steps.size() && !MatchToneBlock(recording, run.end, steps[next], block)) ++next;
            if (next == steps.size()) break;
            step = next;
            run.end += kStreamBlockSamples;
            ++run.blocks;
        }
        if (run.blocks > 0) return run;
    }
    return {firstSound, firstSound, 0};
}

// What the program does after an answer, or after the exclusion for the first trial.
void PickNextTrial(StudyRecord& study, RandomSource& random, SliderPositions& positions) {
    if (study.m_nTrialsDone >= study.m_nTrialsTotal) return;
    SelectNextCell(study, random);
    // The detune draw follows the cell choice on the same generator, so the order has to stay. It
    // moves the note the last trial ended on: a detune of 5 takes 59 to 54.
    const int d = DetuneSemitones(random.Draw());
    positions.note = ClampNote(positions.note - d);
    positions.cent = 100;
}

}  // namespace

KeyLog ReadKeyLog(const std::string& path) {
    KeyLog log;
    std::ifstream in(path);
    if (!in) {
        log.problem = "cannot read the key log " + path;
        return log;
    }
    bool toneOn = false;
    TrialKeys trial;
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = Trimmed(line);
        if (key.empty() || key[0] == '#') continue;
        if (log.sweepKeys < kSweepKeysBeforeTrials) {
            if (key == "2") ++log.sweepKeys;
            continue;
        }
        if (key == "4") {
            toneOn = !toneOn;
        } else if (key == "5" || key == "6") {
            trial.matched = key == "5";
            log.trials.push_back(trial);
            trial = {};
        } else if (toneOn) {
            trial.arrows.push_back(key);
        }
    }
    if (log.sweepKeys < kSweepKeysBeforeTrials) log.problem = "the key log holds fewer than two sweeps";
    return log;
}

bool ApplyArrowKey(SliderPositions& p, const std::string& key) {
    if (key == "Right")
        StepNotes(p, 1);
    else if (key == "Left")
        StepNotes(p, -1);
    else if (key == "shift+Right")
        StepNotes(p, 12);
    else if (key == "shift+Left")
        StepNotes(p, -12);
    else if (key == "ctrl+Right")
        StepCents(p, 10);
    else if (key == "ctrl+Left")
        StepCents(p, -10);
    else if (key == "alt+Right")
        StepCents(p, 1);
    else if (key == "alt+Left")
        StepCents(p, -1);
    else
        return false;
    return true;
}

SweepSetting FirstSweepForSeed(int seed) {
    StudyRecord study;
    LcgRandom random;
    ResetStudyRecord(study, random, seed);
    return SweepForTest(study.m_nOrderBit, 0);
}

TrialPlan PlanTrials(int seed, const bool excludedRows[kGridSize], const KeyLog& keys) {
    TrialPlan plan;
    StudyRecord study;
    LcgRandom random;
    ResetStudyRecord(study, random, seed);
    for (int k = 0; k < kGridSize; ++k) {
        if (!excludedRows[k]) continue;
        // Excluded cells count as done, eight per row, so two excluded rows take 16 off `needed`.
        // This has to precede the first pick, which must find them excluded.
        for (int j = 0; j < kGridSize; ++j) study.m_Cells[CellIndex(k, j)] = {kExcludedValue, CELL_EXCLUDED};
        study.m_nTrialsDone += kGridSize;
    }
    plan.needed = study.m_nTrialsTotal - study.m_nTrialsDone;

    SliderPositions positions;
    PickNextTrial(study, random, positions);
    for (const TrialKeys& keyed : keys.trials) {
        if (static_cast<int>(plan.trials.size()) == plan.needed) {
            ++plan.unusedKeyGroups;
            continue;
        }
        // steps opens with the position after the detune, so a trial without arrows still has one,
        // and n arrows give n + 1.
        PlannedTrial trial{study.m_nSelFreq, study.m_nSelDur, {positions}, keyed.matched};
        for (const std::string& arrow : keyed.arrows) {
            if (!ApplyArrowKey(positions, arrow)) {
                plan.problem = "trial " + std::to_string(plan.trials.size() + 1) + ": \"" + arrow +
                               "\" in the key log is no arrow command";
                return plan;
            }
            trial.steps.push_back(positions);
        }
        // The answer is stored before the next pick because it steers that pick.
        study.m_Cells[CellIndex(trial.freqIndex, trial.durIndex)].nStatus = keyed.matched ? CELL_MATCHED : CELL_REFUSED;
        study.m_nTrialsDone += 1;
        plan.trials.push_back(trial);
        PickNextTrial(study, random, positions);
    }
    return plan;
}

void ReplayTrials(const ReplayInput& input, const KeyLog& keys, CheckReport& report) {
    const std::vector<int16_t>& recording = *input.recording;
    const TrialPlan plan = PlanTrials(input.seed, input.excludedRows, keys);
    if (!plan.problem.empty()) {
        report.Problem("%s", plan.problem.c_str());
        return;
    }
    ResetProcessWideVariables();  // the tone's glide starts at 440 Hz, phase 0, as at program start

    size_t cursor = input.trialsStart;
    size_t toneBlocks = 0;
    int trialsDone = 0;
    for (const PlannedTrial& trial : plan.trials) {
        const int a = trial.freqIndex;
        const int d = trial.durIndex;
        const Stimulus& pip = (*input.stimuli)[PipStimulusIndex(a, d)];
        const size_t sound = NextNonZero(recording, cursor);
        // The first non-zero sample is taken to be the pip's anchor sample: with an anchor of 40
        // and sound at 10040 the pip starts at 10000. A start before the cursor would overlap
        // sound already matched and is refused.
        const size_t pipStart = sound >= pip.anchor ? sound - pip.anchor : 0;
        if (sound == recording.size() || pipStart < cursor ||
            !HoldsAt(recording, pipStart, pip.samples.data(), pip.samples.size())) {
            // Sound less than one block after the tone's last matched block is blamed on that
            // tone, and so on the trial already counted; later sound is blamed on the missing pip
            // of the next trial.
            if (trialsDone > 0 && sound < cursor + kStreamBlockSamples) {
                report.Problem(
                    "trial %d: the matching tone breaks off at %.3f s: the block there fits none of the "
                    "slider positions the trial went through, nor is it the next pip",
                    trialsDone, SecondsAt(cursor));
            } else {
                report.Problem(
                    "trial %d: the pip of cell %s should come next at %.3f s; the recording holds other "
                    "samples",
                    trialsDone + 1, CellName(a, d), SecondsAt(sound));
            }
            return;
        }
        cursor = pipStart + pip.samples.size();

        const size_t toneSound = NextNonZero(recording, cursor);
        const ToneRun run = MatchToneRun(recording, toneSound, cursor, trial.steps);
        if (run.blocks == 0) {
            report.Problem("trial %d (cell %s): no matching-tone block for note %d, cent %d at %.3f s", trialsDone + 1,
                           CellName(a, d), trial.steps.front().note, trial.steps.front().cent, SecondsAt(toneSound));
            return;
        }
        toneBlocks += run.blocks;
        // One run of tone is taken per trial; whatever sounds next has to be the following pip.
        cursor = run.end;
        ++trialsDone;
    }

    if (trialsDone < plan.needed) {
        report.Problem("the key log answers %d trials; the study needs %d", trialsDone, plan.needed);
        return;
    }
    report.Note("%d trials in the order the seed gives, each pip in place and %zu matching-tone blocks bit for bit",
                trialsDone, toneBlocks);
    const size_t after = NextNonZero(recording, cursor);
    // A recording with other streams may hold beeps here, so the same sound is a note there and a
    // problem elsewhere.
    if (after != recording.size() && input.otherStreams) {
        report.Note("sound after the last trial, from %.3f s: beeps of keys pressed after the end", SecondsAt(after));
    } else if (after != recording.size()) {
        report.Problem("sound after the last trial, at %.3f s: the study should be over", SecondsAt(after));
    } else {
        report.Note("silence after the last trial (%zu further trial key groups sounded nothing)",
                    plan.unusedKeyGroups);
    }
}
