/*
 * Renders the start of each sweep and every pip with the program's own synthesis, then finds them
 * in a recording by exact comparison. RenderStimuli gives each stimulus an anchor, a short run of
 * samples that FindStimuli looks up by hash before it compares the whole stimulus. Only the
 * opening of a sweep is searched for; from there PlayedSweepLength renders the sweep again to
 * count how far it matches, and StoredLimitRange turns that count into frequencies. The two sweeps
 * must stay ahead of the pips in the list, because PipStimulusIndex counts on it.
 */
#include "tests/acceptance/stimulus_search.h"

#include "record/RandomSource.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

// Eight 16-bit samples fill exactly the two 64-bit words of an AnchorKey; change one and the other
// must follow.
constexpr size_t kAnchorLength = 8;
constexpr size_t kSweepStartSamples = 2 * kStreamBlockSamples;
constexpr size_t kQueuedAheadSamples = 2 * kStreamBlockSamples;

struct AnchorKey {
    uint64_t high;
    uint64_t low;
    bool operator==(const AnchorKey&) const = default;
};

struct AnchorKeyHash {
    // The product wraps, which is harmless: equality decides a match, so a hash collision costs
    // only time.
    size_t operator()(const AnchorKey& key) const { return key.high * 0x9E3779B97F4A7C15ull ^ key.low; }
};

AnchorKey KeyAt(const int16_t* samples) {
    uint64_t words[2];
    // Copying the bytes avoids an unaligned or wrongly typed read; the caller must ensure that
    // eight samples are there.
    std::memcpy(words, samples, sizeof words);
    return {words[0], words[1]};
}

static_assert(sizeof(uint64_t[2]) == kAnchorLength * sizeof(int16_t));

size_t FirstAnchor(const std::vector<int16_t>& samples) {
    // Skipping leading zeros keeps silence in the recording from matching an anchor at every
    // position. The scan stops while eight samples remain: 20 zeros give anchor 12.
    size_t i = 0;
    while (i + kAnchorLength < samples.size() && samples[i] == 0) ++i;
    return i;
}

Stimulus SweepStart(const StudyRecord& grid, StimulusKind kind, const SweepSetting& sweep) {
    StudyRecord record = grid;
    record.m_nState = STATE_RANGE_SWEEP;
    BeginSweep(record, sweep);
    Stimulus stimulus{kind, -1, -1, {}, 0};
    stimulus.samples.resize(kBufferCapacitySamples);
    HeldSliders sliders(64, 100);
    const int first = GenerateBlock(record, sliders, stimulus.samples.data());
    // The record carries the sweep's state from one call to the next, so this block continues the
    // first and is written right behind it.
    GenerateBlock(record, sliders, stimulus.samples.data() + first);
    stimulus.samples.resize(kSweepStartSamples);
    return stimulus;
}

Stimulus Pip(const StudyRecord& grid, int freqIndex, int durIndex) {
    StudyRecord record = grid;
    record.m_nState = STATE_PLAY_PIP;
    record.m_nSelFreq = freqIndex;
    record.m_nSelDur = durIndex;
    Stimulus stimulus{StimulusKind::Pip, freqIndex, durIndex, {}, 0};
    stimulus.samples.resize(kBufferCapacitySamples);
    HeldSliders sliders(64, 100);
    const int n = GenerateBlock(record, sliders, stimulus.samples.data());
    // The returned count sets the pip's length, which is later both compared and marked as
    // explained sound.
    stimulus.samples.resize(static_cast<size_t>(n));
    return stimulus;
}

bool HoldsAt(const std::vector<int16_t>& recording, size_t start, const std::vector<int16_t>& samples) {
    // The length test must come first, as it keeps the comparison inside the recording; a stimulus
    // cut off by the end is not found.
    return start + samples.size() <= recording.size() &&
           std::equal(samples.begin(), samples.end(), recording.begin() + static_cast<std::ptrdiff_t>(start));
}

}  // namespace

StudyRecord GridRecord() {
    StudyRecord record;
    LcgRandom random;
    ResetStudyRecord(record, random, 0);
    return record;
}

std::vector<Stimulus> RenderStimuli(const StudyRecord& grid) {
    std::vector<Stimulus> stimuli;
    stimuli.push_back(SweepStart(grid, StimulusKind::RisingSweep, kRisingSweep));
    stimuli.push_back(SweepStart(grid, StimulusKind::FallingSweep, kFallingSweep));
    for (int k = 0; k < kGridSize; ++k) {
        for (int j = 0; j < kGridSize; ++j) stimuli.push_back(Pip(grid, k, j));
    }
    for (Stimulus& stimulus : stimuli) stimulus.anchor = FirstAnchor(stimulus.samples);
    return stimuli;
}

// Cell (1, 2) is at 2 + 1 * 8 + 2 = 12.
size_t PipStimulusIndex(int freqIndex, int durIndex) { return 2 + static_cast<size_t>(CellIndex(freqIndex, durIndex)); }

std::vector<Found> FindStimuli(const std::vector<int16_t>& recording, const std::vector<Stimulus>& stimuli) {
    // Index the stimuli by the samples at their anchors; one pass over the recording looks each
    // position up, after a cheap test of its first sample.
    std::unordered_map<AnchorKey, std::vector<size_t>, AnchorKeyHash> byAnchor;
    // One flag per 16-bit value; the cast to unsigned makes negative samples valid indexes, -1
    // becoming 65535.
    std::vector<bool> anchorStarts(65536, false);
    for (size_t s = 0; s < stimuli.size(); ++s) {
        const Stimulus& stimulus = stimuli[s];
        if (stimulus.samples.size() < stimulus.anchor + kAnchorLength) continue;
        const int16_t* anchor = stimulus.samples.data() + stimulus.anchor;
        // Stimuli with equal anchor samples share an entry, and each is then compared in full.
        byAnchor[KeyAt(anchor)].push_back(s);
        anchorStarts[static_cast<uint16_t>(anchor[0])] = true;
    }

    std::vector<Found> found;
    for (size_t i = 0; i + kAnchorLength <= recording.size(); ++i) {
        if (!anchorStarts[static_cast<uint16_t>(recording[i])]) continue;
        auto hit = byAnchor.find(KeyAt(recording.data() + i));
        if (hit == byAnchor.end()) continue;
        for (size_t s : hit->second) {
            const Stimulus& stimulus = stimuli[s];
            // The stimulus would begin before the recording, and the unsigned subtraction below
            // would wrap.
            if (i < stimulus.anchor) continue;
            const size_t start = i - stimulus.anchor;
            if (HoldsAt(recording, start, stimulus.samples)) found.push_back({s, start});
        }
    }
    return found;
}

size_t PlayedSweepLength(const std::vector<int16_t>& recording, size_t start, const SweepSetting& sweep) {
    // Rendering has to restart from a fresh record at the sweep's first sample, since each block
    // depends on the state the last one left. Counting ends at the first sample that differs or at
    // the end of the recording.
    StudyRecord record = GridRecord();
    record.m_nState = STATE_RANGE_SWEEP;
    BeginSweep(record, sweep);
    HeldSliders sliders(64, 100);
    std::vector<int16_t> block(kBufferCapacitySamples);
    size_t played = 0;
    while (start + played < recording.size()) {
        const int n = GenerateBlock(record, sliders, block.data());
        for (int i = 0; i < n; ++i) {
            const size_t at = start + played;
            if (at >= recording.size() || recording[at] != block[static_cast<size_t>(i)]) return played;
            ++played;
        }
    }
    return played;
}

HzRange StoredLimitRange(const SweepSetting& sweep, size_t played) {
    const double slope = (sweep.endHz - sweep.startHz) / sweep.seconds;
    auto hzAt = [&](size_t count) { return sweep.startHz + static_cast<double>(count) / kSampleRate * slope; };
    const double a = hzAt(played);
    const double b = hzAt(played + kQueuedAheadSamples);
    // A falling sweep has a negative slope, so the later frequency is the lower one. With a slope
    // of 100 Hz per second from 100 Hz, 96000 played samples give 200 Hz, and the 19200 queued
    // ones raise the upper bound to 220 Hz.
    return {std::min(a, b), std::max(a, b)};
}
