#pragma once
// The study record: all the data of one participant's study, as plain data that the
// synthesis and the protocol take by reference without any window.

#include <cmath>
#include <string>

enum StudyState {
    STATE_IDLE = 0,
    STATE_SOUND_CHECK = 1,
    STATE_RANGE_SWEEP = 2,
    STATE_PLAY_PIP = 3,
    STATE_PITCH_MATCH = 4,
    STATE_FINISHED = 5,
};

enum CellStatus {
    CELL_UNTESTED = 0,
    CELL_MATCHED = 1,
    CELL_REFUSED = 2,
    CELL_EXCLUDED = 4,
};

constexpr int kGridSize = 8;
constexpr int kCellCount = kGridSize * kGridSize;
constexpr int kNoSelection = -100000;
constexpr double kExcludedValue = -100000.0;
constexpr int kSampleRate = 96000;
constexpr int kStreamBlockSamples = 9600;
constexpr int kBufferCapacitySamples = 768000;

struct ResultCell {
    double dValue;
    int nStatus;
};

inline int CellIndex(int freqIndex, int durIndex) { return freqIndex * kGridSize + durIndex; }

// The pitch shift of a match, in semitones from the carrier: 12 log2(hz / carrier), spelt as the
// protocol has always computed it, so that every table agrees with the protocol to the last bit.
inline double Semitones(double hz, double carrierHz) { return 12.0 * std::log(hz / carrierHz) / std::log(2.0); }

// Members in the order the study defines them. The device members that come between
// m_strText and m_bSaved belong to the view, which holds this record.
struct StudyRecord {
    int m_nState = STATE_IDLE;
    int m_nPrevState = STATE_IDLE;
    int m_nRangeTestsDone = 0;
    int m_nRangeTestsTotal = 0;
    int m_nSweepSample = 0;
    double m_dSweepStartHz = 0.0;
    double m_dSweepEndHz = 0.0;
    double m_dSweepSeconds = 0.0;
    double m_dSweepNowHz = 0.0;
    double m_dLowLimitHz[1] = {};
    double m_dMeanLowHz = 0.0;
    double m_dHighLimitHz[1] = {};
    double m_dMeanHighHz = 0.0;
    int m_nOrderBit = 0;
    double m_dPipHz[kGridSize] = {};
    double m_dPipSigma[kGridSize] = {};
    int m_nPipSamples[kGridSize] = {};
    ResultCell m_Cells[kCellCount] = {};
    int m_nTrialsDone = 0;
    int m_nTrialsTotal = 0;
    int m_nSelFreq = kNoSelection;
    int m_nSelDur = kNoSelection;
    double m_dMatchHz = 0.0;
    bool m_bPipPlayed = false;
    bool m_bToneTried = false;
    std::string m_strText;  // UTF-8; the protocol file is converted to Windows-1251 when written
    bool m_bSaved = false;

    // Number of limits of each kind the lists hold.
    static constexpr int kLimitSlots = 1;
};

// Process-wide variables: they outlive any one study and no reset touches them.
extern int g_nLowCount;
extern int g_nHighCount;
extern int g_bExclusionDone;
extern bool g_bBlinkSoundCheck;
extern bool g_bBlinkRange;
extern double g_dTonePrevHz;
extern double g_dTonePhase;

class RandomSource;

// Gives the record its start values and computes the stimulus grid; seeds `random` with `seed`.
void ResetStudyRecord(StudyRecord& record, RandomSource& random, int seed);

// A record as ResetStudyRecord leaves it: the stimulus grid, which is the same for every study.
StudyRecord StudyGrid();

// The grid widths and lengths from the carrier frequencies.
void ComputeGridWidthsAndLengths(StudyRecord& record);
