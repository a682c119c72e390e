#pragma once
// Every event of a study written to the session store as it happens, without ever holding up
// the window. The view calls everything here from its UI thread; Record and the other writes
// only stamp the event and put it in a queue in memory (a lock held for a push, no I/O). A
// writer thread that owns its own database connection commits each event in its own
// transaction as it arrives: answers, sweep stops, the exclusion, a resume and the session's
// start and end with a full sync, the rest with synchronous=NORMAL in WAL. Before its first
// write the writer runs the whole-file check; a file that fails it is never written.
// When a write fails (disk full, I/O error) the event and every later one stay queued in order
// and are tried again every second and at Flush; the failure is told once through
// TakeWriteError. The recorder keeps the whole session in memory too (Log), so the companion
// files saved with the protocol hold every event even when the store is unusable; what is
// still unwritten when the program ends is lost from the store only.
// Before every commit and after it, the writer checks that the -wal and -shm files it has open
// are still at their paths, and once a second (idle or not) that the process still holds its
// locks on the store (StoreHold.h). When not, its connection is closed without a checkpoint and
// made anew, and a commit that may have gone to a deleted -wal file is written again.
//
// What the view calls, and when (the recorder lives for the program's run):
//   start-up, before the first study: construct it with SqliteFile(DefaultStorePath()) or
//     SqliteFile(--store FILE); if OpenMessage() is not empty, show it once in a box and go on.
//   the resume question (ResumeQuestion(candidate) is its text): FindResumable(maxAgeMs); on yes
//     LoadSession(id), on no MarkAbandoned(id); --resume ID: LoadSession(ID); --no-resume: neither.
//   the initial update, after ResetStudyRecord: for a resumed session ApplyResumeState(
//     ReduceSession(log), record, random), the sliders to the state's note and cent,
//     ContinueSession(log, version), then PickNextTrial when the state's pickPending is set;
//     otherwise BeginSession(start) with the seed and the random source's DrawsSinceSeed().
//   a sweep start: Record(SweepStarted); the stop by key and the time-out: Record(SweepStopped).
//   ExcludeOutOfRange, after the cells are excluded: Record(ExclusionOf(record)).
//   PickNextTrial, after the detune: Record(TrialPresentedOf(record, note, cent, DrawsSinceSeed())).
//   the pip requested: Record(PipPlayed); the tone on or off: Record(ToneSwitched); each refill of
//     the matching tone: ReportSliders(note, cent), which records a move only when there was one.
//   an answer, after the cell is stored and before PickNextTrial: Record(TrialAnswered).
//   each protocol save, after the write: Record(ProtocolSaved), then the companion files
//     (CompanionFiles.h) from Log() and the protocol text.
//   a timer that runs all study long (the 500 ms one ends with the range test): TakeWriteError(),
//     shown in a box when it returns a message.
//   the study finished, a new study (Ctrl+N) and exit: EndSession; at exit Flush().
// Facts about the sound path go in with Record(SessionFact) whenever they are known.

#include "store/SessionEvents.h"
#include "store/SessionStore.h"
#include "store/StoreHold.h"
#include "store/StoreMessages.h"
#include "store/StudyEvents.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

struct RecorderOptions {
    std::function<int64_t()> clock;                 // UTC ms; the system clock when empty
    std::function<void(uint64_t seq)> onCommitted;  // called on the writer thread per event committed
    int retryMs = 1000;                             // after a failed write
    int64_t leaseHeartbeatMs = kLeaseHeartbeatMs;   // how often the session's lease is renewed
    int holdCheckMs = 1000;                         // between checks of the locks on the store
};

class SessionRecorder {
public:
    // Opens and checks the store on the calling thread (see SessionStore::Open), then starts the
    // writer. A store that cannot be used leaves the recorder working in memory only, and so
    // does an empty database name (no store wanted, no message).
    explicit SessionRecorder(StoreConnection connection, RecorderOptions options = {});
    ~SessionRecorder();  // writes what it can (as Flush does) and stops the writer
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    bool StoreAvailable() const { return m_available; }
    // Empty when the store works; else the message for the participant, in Russian.
    const std::string& OpenMessage() const { return m_openMessage; }
    const std::string& Path() const { return m_connection.database; }

    // Reads, each on a connection of its own made for it (WAL: they never wait for the writer).
    // None is kept open: the writer's connection is the only one this process holds for long,
    // so that making it anew gives back the locks and the current -shm file. FindResumable
    // passes over the sessions other live programs hold (see SessionStore).
    std::optional<ResumeCandidate> FindResumable(int64_t maxAgeMs, const std::string& participant = {},
                                                 std::optional<ResumeCandidate>* held = nullptr);
    std::optional<ResumeCandidate> FindUnsaved(int64_t maxAgeMs);
    std::optional<SessionLog> LoadSession(const std::string& id);
    // Before a session is taken up: it becomes this program's, unless another live program holds
    // it (then false, *heldBy naming that program; false without it when the store failed).
    bool ClaimSession(const std::string& id, std::optional<LeaseHolder>* heldBy);
    // Why the last LoadSession gave nothing: "no session ..." or "damaged in the store: ...".
    std::string LoadProblem() const;

    // Writes: they only queue.
    void MarkAbandoned(const std::string& id);
    // A new session: makes its id (a UUID) and stamps its start when those are empty.
    // Returns the id. The store gets it with its first event other than a fact: a start that
    // does nothing (no sweep, no answer) leaves no session behind.
    std::string BeginSession(SessionStart start);
    // A session taken up from the store: its events go on after the loaded ones.
    void ContinueSession(const SessionLog& log, const std::string& programVersion);
    void Record(SessionEvent event);
    // The sliders at a refill of the matching tone: recorded as SliderMoved only when they differ
    // from the last positions recorded for the trial (its start, or the last move).
    void ReportSliders(int note, int cent);
    void EndSession(int underruns, bool finished);

    // Waits until the writer has tried every write queued so far, and has synced the commits
    // that went in without a sync; true when all are in the store and confirmed by the disk.
    bool Flush();
    // The message of a write failure, once per failure (again only after writes worked again);
    // also the message of a file the writer found damaged before its first write, after which
    // the recorder keeps the session in memory only.
    std::optional<std::string> TakeWriteError();
    // Writes not in the store yet (kept in memory and tried again).
    size_t Unstored() const;
    // Those, and the writes committed without a sync that no sync of the disk has confirmed yet
    // (a disk that fails its syncs may have dropped them): what the store may not hold.
    size_t Unconfirmed() const;

    // The session so far, as recorded (the same whether or not the store works).
    SessionLog Log() const;
    const std::string& SessionId() const { return m_log.start.id; }

private:
    struct BeginJob {
        std::shared_ptr<const SessionStart> start;  // keeps every job small
    };
    struct ContinueJob {
        std::string id;
    };
    struct EventJob {
        LoggedEvent logged;
        bool durable;
    };
    struct EndJob {
        SessionEnded end;
    };
    struct AbandonJob {
        std::string id;
    };
    using Job = std::variant<BeginJob, ContinueJob, EventJob, EndJob, AbandonJob>;

    int64_t Now() const;
    void Enqueue(Job job);
    void DropUnbegunSession();
    void StampTrial(SessionEvent& event);
    void Follow(const SessionEvent& event);
    struct Failure {
        StoreProblem problem;
        std::string reason;
        bool refused = false;  // the file failed its check at the first write
        bool quiet = false;    // not told: the store's files are being taken up again
    };
    // The writer thread's connection and what it knows of it.
    struct WriterState {
        std::optional<SessionStore> store;
        std::string sessionId;
        bool checked = false;        // the whole-file check passed
        bool locksExpected = false;  // the connection has read the file, so it holds its locks
        bool uncertain = false;      // the first job's commit may have gone to a deleted -wal file
        size_t unsynced = 0;         // commits made without a sync since the last that synced
        std::chrono::steady_clock::time_point nextLockCheck{};
    };
    void WriterLoop();
    std::optional<Failure> CommitBacklog(WriterState& writer, std::deque<Job>& backlog, bool sync);
    // Makes the connection anew for the problem with the hold on the store's files, if any; a
    // failure when it cannot be made sound yet (another connection of ours holds the old files).
    std::optional<Failure> KeepHold(WriterState& writer, bool& reopened, const std::optional<std::string>& problem);
    std::optional<std::string> HoldProblem(WriterState& writer);
    bool Commit(SessionStore& store, const Job& job, std::string& sessionId);

    StoreConnection m_connection;
    RecorderOptions m_options;
    bool m_available = false;
    std::string m_loadProblem;  // why the last LoadSession gave nothing
    std::string m_openMessage;
    std::optional<StoreHold> m_hold;  // an SQLite store's files as the writer holds them

    // The UI thread's own state.
    SessionLog m_log;
    uint64_t m_nextSeq = 1;
    int m_trialsPresented = 0;
    struct CurrentTrial {
        int orderIndex = -1;
        int cell = 0;
        double carrierHz = 0.0;
        std::optional<int64_t> firstPipMs;
    } m_trial;
    int m_sliderNote = -1;  // the last positions recorded
    int m_sliderCent = -1;
    int m_sweepTest = 0;
    SweepDirection m_sweepDirection = SweepDirection::Rising;
    // A new session not in the store yet, and its facts, until its first other event.
    std::optional<BeginJob> m_unbegun;
    std::vector<Job> m_unbegunFacts;

    // Shared with the writer, under m_mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Job> m_pending;  // grows by small blocks: a burst never moves it whole
    size_t m_unstored = 0;
    size_t m_unsynced = 0;  // events committed since the last sync that worked
    bool m_stopping = false;
    std::optional<std::string> m_errorToTell;
    bool m_failing = false;
    bool m_refused = false;
    uint64_t m_flushAsked = 0;
    uint64_t m_flushServed = 0;
    std::thread m_writer;
};
