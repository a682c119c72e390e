#pragma once
// One participant's results as plain data, whatever they were read from: a session of the
// store or a protocol file. Cells are addressed as in the study record: CellIndex(f, d).

#include "record/StudyRecord.h"

#include <array>
#include <optional>
#include <string>

enum class CellAnswer { Untested, Matched, Refused, Excluded };

struct ResultsCell {
    CellAnswer answer = CellAnswer::Untested;
    double matchedHz = 0.0;            // matched cells only
    double semitones = 0.0;            // 12 log2(matched / carrier); matched cells only
    std::optional<double> responseMs;  // from the trial's first pip to the answer
};

enum class ResultsSource { Session, ProtocolFile };

// How the session ran. A protocol file records none of it.
struct SessionQuality {
    std::optional<std::string> device;       // the output device's name
    std::optional<int> underruns;            // the device's count at the end
    std::optional<int> breaks;               // times the sound stopped mid-study (the device closed or failed)
    std::optional<int> gaps;                 // dry spells the sound server saw in our stream
    std::optional<int> resumes;              // times the session was continued after an interruption
    std::optional<std::string> sink;         // the sound server's sink the stream played to
    std::optional<double> sinkRateHz;        // that sink's rate
    std::optional<double> serverLatencyMs;   // the latency the sound server reported for the stream
    std::optional<double> calibrationDbSpl;  // the calibration in force: the level of the reference, dB SPL
    std::optional<std::string> calibrationDate;
    std::optional<double> pipPeakDbSpl;  // the loudest pip and matching tone as played, by that calibration
    std::optional<double> tonePeakDbSpl;
};

struct ParticipantResults {
    std::string participant;  // the participant code; a protocol file's name without .xls
    std::string sessionId;    // unique; for a protocol file derived from its bytes
    ResultsSource source = ResultsSource::ProtocolFile;
    std::string origin;       // where it was read from: a file's path, or the store
    std::string date;         // the day of the study as the protocol prints it ("2011.05.17"); may be empty
    std::string booth;        // the host name the session started on; empty for a protocol file
    double lowLimitHz = 0.0;  // the mean hearing limits; both 0 until the hearing-range test is complete
    double highLimitHz = 0.0;
    std::array<double, kGridSize> carrierHz{};  // by frequency index
    std::array<double, kGridSize> widthMs{};    // the envelope's σ by duration index, in ms
    // A protocol file cannot tell a refused cell from one not yet answered: both read as refused,
    // except before the hearing-range test (both limits 0), when no cell can have been answered.
    std::array<ResultsCell, kCellCount> cells{};
    // The answered trial's place in the session's order, from 0, by cell; none for a protocol file.
    std::array<std::optional<int>, kCellCount> orderIndex{};
    SessionQuality quality;
};

// Periods of the carrier within one standard deviation σ of the Gaussian envelope: carrier (Hz)
// times σ (s). On the study's grid it is π/2 × 2^(f − d): 1.57 on the diagonal, 0.0123 to 201 in all.
inline double CarrierCycles(double carrierHz, double widthMs) { return carrierHz * widthMs / 1000.0; }

const char* AnswerName(CellAnswer answer);  // "matched", "refused", "excluded", "untested"

// A protocol's day (2011.05.17) in ISO 8601 (2011-05-17), as the tables and the page write dates.
std::string IsoDay(std::string day);
