#pragma once
// The study's stimuli, produced by the record and GenerateBlock block by block as the study plays
// them, into a WAV file.

#include "record/RangeSweep.h"

#include <string>

class WavFileWriter;

// Each returns false with the reason in `error` when the file cannot be written.
bool RenderPip(int freqIndex, int durIndex, WavFileWriter& out, std::string& error);
bool RenderSweep(const SweepSetting& sweep, int samples, WavFileWriter& out, std::string& error);
// The tone as in its first run in a process: the first block glides from 440 Hz.
bool RenderTone(int note, int cent, int samples, WavFileWriter& out, std::string& error);
