#pragma once
// What a session records, as plain structs the view fills: no Qt here. Times are UTC
// milliseconds since 1970; the recorder stamps them (and the trial a trial event belongs to)
// when the view hands an event over, so the view fills only what it alone knows.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// Now, as the events' times count: UTC milliseconds since 1970.
inline int64_t UtcNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

enum class SweepDirection { Rising, Falling };
enum class SweepEnd { ByKey, ByTimeout };

// The session's start: one row of the sessions table.
struct SessionStart {
    std::string id;  // UUID text; BeginSession makes one when empty
    std::string programVersion;
    int64_t startedAtMs = 0;  // BeginSession stamps it when 0
    int seed = 0;
    uint64_t draws = 0;  // draws the random source had made once the record was reset
    std::string participant;
    std::string researcherNameDative;
    std::string researcherAddress;
    std::string audioBackend;  // portaudio, null, ...
    std::string deviceName;
    std::string hostApi;
    std::optional<double> reportedLatencyMs;
    friend bool operator==(const SessionStart&, const SessionStart&) = default;
};

// A fact about the session's surroundings (the sound server's sink and rate, breaks, a
// calibration): a later value of the same name replaces the earlier one.
struct SessionFact {
    int64_t atMs = 0;
    std::string name;
    std::string text;
    std::optional<double> number;  // set for a numeric fact; text then holds its unit or is empty
    friend bool operator==(const SessionFact&, const SessionFact&) = default;
};

struct SweepStarted {
    int64_t atMs = 0;
    int testIndex = 0;  // m_nRangeTestsDone at the start
    SweepDirection direction = SweepDirection::Rising;
    friend bool operator==(const SweepStarted&, const SweepStarted&) = default;
};

// testIndex and direction are those of the last SweepStarted (stamped by the recorder).
struct SweepStopped {
    int64_t atMs = 0;
    int testIndex = 0;
    SweepDirection direction = SweepDirection::Rising;
    SweepEnd end = SweepEnd::ByKey;
    int samplesPlayed = 0;     // m_nSweepSample at the stop
    bool limitStored = false;  // a stop by key whose list had room
    double limitHz = 0.0;      // the limit stored, when limitStored
    friend bool operator==(const SweepStopped&, const SweepStopped&) = default;
};

struct CellsExcluded {
    int64_t atMs = 0;
    double meanLowHz = 0.0;
    double meanHighHz = 0.0;
    unsigned excludedRows = 0;  // bit k: frequency index k lost its row of eight cells
    friend bool operator==(const CellsExcluded&, const CellsExcluded&) = default;
};

// A cell drawn, after the detune. orderIndex is stamped by the recorder (0, 1, ... per session).
struct TrialPresented {
    int64_t atMs = 0;
    int orderIndex = 0;
    int cell = 0;  // frequency index * 8 + duration index
    double carrierHz = 0.0;
    double sigmaSeconds = 0.0;
    int pipSamples = 0;
    int startNote = 0;  // the note slider after the detune
    int startCent = 100;
    uint64_t draws = 0;  // the random source's draws since its seed, after this pick
    friend bool operator==(const TrialPresented&, const TrialPresented&) = default;
};

// The events of the trial under way: the recorder stamps orderIndex.
struct PipPlayed {
    int64_t atMs = 0;
    int orderIndex = 0;
    friend bool operator==(const PipPlayed&, const PipPlayed&) = default;
};

struct ToneSwitched {
    int64_t atMs = 0;
    int orderIndex = 0;
    bool on = false;
    friend bool operator==(const ToneSwitched&, const ToneSwitched&) = default;
};

// The sliders while the tone plays: at most once per block, only when changed.
struct SliderMoved {
    int64_t atMs = 0;
    int orderIndex = 0;
    int note = 0;
    int cent = 0;
    friend bool operator==(const SliderMoved&, const SliderMoved&) = default;
};

// The view fills matched, the final positions and matchedHz (m_dMatchHz; ignored for a refusal);
// the recorder fills orderIndex, cell, semitones and responseMs from the trial under way.
struct TrialAnswered {
    int64_t atMs = 0;
    int orderIndex = 0;
    int cell = 0;
    bool matched = false;
    int finalNote = 0;
    int finalCent = 0;
    double matchedHz = 0.0;
    double semitones = 0.0;             // 12 * log2(matchedHz / carrier), for a match
    std::optional<int64_t> responseMs;  // from the trial's first pip (in this run) to the answer
    friend bool operator==(const TrialAnswered&, const TrialAnswered&) = default;
};

struct ProtocolSaved {
    int64_t atMs = 0;
    std::string path;
    bool ok = false;
    std::string reason;  // why it failed
    friend bool operator==(const ProtocolSaved&, const ProtocolSaved&) = default;
};

// A later run of the program took the session up again.
struct SessionResumed {
    int64_t atMs = 0;
    std::string programVersion;
    friend bool operator==(const SessionResumed&, const SessionResumed&) = default;
};

using SessionEvent = std::variant<SessionFact, SweepStarted, SweepStopped, CellsExcluded, TrialPresented, PipPlayed,
                                  ToneSwitched, SliderMoved, TrialAnswered, ProtocolSaved, SessionResumed>;

// The end of a run of the session: at exit, or when every cell is done.
struct SessionEnded {
    int64_t atMs = 0;
    int underruns = 0;
    bool finished = false;  // every cell answered or excluded
    friend bool operator==(const SessionEnded&, const SessionEnded&) = default;
};

// Imported: a protocol file taken into the store, which holds its results and no events.
enum class SessionState { Open, Finished, Abandoned, Imported };

struct LoggedEvent {
    uint64_t seq = 0;  // 1, 2, ... within the session, in the order of the events
    SessionEvent event;
    friend bool operator==(const LoggedEvent&, const LoggedEvent&) = default;
};

// A whole session as the store holds it (or the recorder's copy in memory).
struct SessionLog {
    SessionStart start;
    std::vector<LoggedEvent> events;
    std::optional<SessionEnded> end;
    SessionState state = SessionState::Open;
    friend bool operator==(const SessionLog&, const SessionLog&) = default;
};
