/*
 * Sets up a study record for one stimulus and passes what GenerateBlock() makes of it to a
 * WavFileWriter. The record's state selects the stimulus, and HeldSliders supplies fixed slider
 * positions. A pip is written as a single block, while sweeps and tones go through WriteBlocks()
 * until the requested count is reached. The caller opens the writer beforehand and commits it
 * afterwards.
 */
#include "app/render/StimulusRender.h"

#include "app/render/WavFileWriter.h"
#include "audio/SignalSynthesis.h"
#include "record/StudyRecord.h"

#include <algorithm>
#include <vector>

namespace {

// Streams blocks for the record's state until `samples` are written; the last block is cut.
bool WriteBlocks(StudyRecord& record, PitchSliders& sliders, int samples, WavFileWriter& out, std::string& error) {
    std::vector<int16_t> buffer(kBufferCapacitySamples);
    for (int written = 0; written < samples;) {
        const int block = GenerateBlock(record, sliders, buffer.data());
        // With blocks of 9600, a request for 24000 samples writes 9600, 9600 and then 4800.
        const int count = std::min(block, samples - written);
        if (!out.Write(buffer.data(), count, error)) return false;
        written += count;
    }
    return true;
}

}  // namespace

bool RenderPip(int freqIndex, int durIndex, WavFileWriter& out, std::string& error) {
    StudyRecord record = StudyGrid();
    record.m_nSelFreq = freqIndex;
    record.m_nSelDur = durIndex;
    record.m_nState = STATE_PLAY_PIP;
    HeldSliders sliders(64, 100);
    std::vector<int16_t> buffer(kBufferCapacitySamples);
    const int n = GenerateBlock(record, sliders, buffer.data());
    // The count comes from GenerateBlock(), so the file is as long as the pip and is not padded to
    // the buffer's size.
    return out.Write(buffer.data(), n, error);
}

bool RenderSweep(const SweepSetting& sweep, int samples, WavFileWriter& out, std::string& error) {
    StudyRecord record = StudyGrid();
    BeginSweep(record, sweep);
    record.m_nState = STATE_RANGE_SWEEP;
    HeldSliders sliders(64, 100);
    return WriteBlocks(record, sliders, samples, out, error);
}

bool RenderTone(int note, int cent, int samples, WavFileWriter& out, std::string& error) {
    StudyRecord record = StudyGrid();
    record.m_nState = STATE_PITCH_MATCH;
    // Here the positions are the request's own; the pip and the sweep hold 64 and 100, which stand
    // for 440 Hz without offset.
    HeldSliders sliders(note, cent);
    return WriteBlocks(record, sliders, samples, out, error);
}
