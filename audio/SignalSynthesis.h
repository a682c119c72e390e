#pragma once
// Every sample the study plays: one block for the current state, written straight into
// the caller's buffer.

#include "record/StudyRecord.h"

#include <cstdint>

// The highest amplitudes the blocks reach: full scale for the sweep and at the pip's centre, and
// the matching tone's top level, which it has below 100 Hz and above 16000 Hz.
constexpr double kFullScale = 32767.0;
constexpr double kMatchingTonePeak = 32766.0;
// The amplitude of the steady 1 kHz sine a device is calibrated with: the pips' peak.
constexpr double kCalibrationTonePeak = kFullScale;

// Where the matching tone reads its pitch: the form's cent and note sliders.
class PitchSliders {
public:
    virtual ~PitchSliders() = default;
    virtual int CentPosition() = 0;  // 0..200, 100 = no offset
    virtual int NotePosition() = 0;  // 0..132, 64 = A4
};

// Slider positions that never move: a matching tone held at one pitch.
class HeldSliders final : public PitchSliders {
public:
    HeldSliders(int note, int cent) : m_note(note), m_cent(cent) {}
    int CentPosition() override { return m_cent; }
    int NotePosition() override { return m_note; }

private:
    int m_note;
    int m_cent;
};

// Fills `buffer` (room for kBufferCapacitySamples) for record.m_nState and returns the
// number of samples written. Allocates nothing.
int GenerateBlock(StudyRecord& record, PitchSliders& sliders, int16_t* buffer);

// The block kinds on their own, as GenerateBlock dispatches to them.
int GenerateSilence(int16_t* buffer);
int GenerateSweepStep(StudyRecord& record, int16_t* buffer);
int GenerateTonePip(StudyRecord& record, int16_t* buffer);
int GenerateMatchingToneStep(StudyRecord& record, PitchSliders& sliders, int16_t* buffer);

// The matching tone's pitch for slider positions, and its level for a frequency.
double MatchingToneHz(int note, int cent);
double MatchingToneAmplitude(double hz);
