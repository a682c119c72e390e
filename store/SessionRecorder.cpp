#include "store/SessionRecorder.h"

#include "store/ResumeState.h"

#include <QUuid>

#include <chrono>
#include <cmath>

namespace {

// The events whose loss a power cut must not cause: they are synced to the disk at once.
bool Durable(const SessionEvent& event) {
    return std::holds_alternative<TrialAnswered>(event) || std::holds_alternative<SweepStopped>(event) ||
           std::holds_alternative<CellsExcluded>(event) || std::holds_alternative<SessionResumed>(event);
}

}  // namespace

SessionRecorder::SessionRecorder(StoreConnection connection, RecorderOptions options)
    : m_connection(std::move(connection)), m_options(std::move(options)) {
    if (m_connection.database.empty()) return;  // memory only, by request
    SessionStore opening(m_connection);
    // The whole-file check would hold the start-up for a second with a year of sessions: the
    // writer makes it before its first write, and a damaged file is never written.
    m_available = opening.Open(/*quickCheck=*/false);
    if (!m_available) {
        m_openMessage = StoreUnavailableMessage(m_connection.database, opening.Problem(), opening.Reason());
        return;
    }
    if (m_connection.driver == "QSQLITE") m_hold.emplace(m_connection.database);
    m_writer = std::thread([this] { WriterLoop(); });
}

SessionRecorder::~SessionRecorder() {
    if (!m_writer.joinable()) return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_writer.join();
}

int64_t SessionRecorder::Now() const { return m_options.clock ? m_options.clock() : UtcNowMs(); }

std::optional<ResumeCandidate> SessionRecorder::FindResumable(int64_t maxAgeMs, const std::string& participant,
                                                              std::optional<ResumeCandidate>* held) {
    if (held != nullptr) held->reset();
    if (!m_available) return std::nullopt;
    SessionStore reader(m_connection);
    if (!reader.Attach()) return std::nullopt;
    return reader.FindResumable(Now() - maxAgeMs, participant, held);
}

std::optional<ResumeCandidate> SessionRecorder::FindUnsaved(int64_t maxAgeMs) {
    if (!m_available) return std::nullopt;
    SessionStore reader(m_connection);
    if (!reader.Attach()) return std::nullopt;
    return reader.LastUnsavedSession(Now() - maxAgeMs);
}

bool SessionRecorder::ClaimSession(const std::string& id, std::optional<LeaseHolder>* heldBy) {
    heldBy->reset();
    if (!m_available) return false;
    SessionStore reader(m_connection);
    return reader.Attach() && reader.ClaimSession(id, heldBy);
}

std::optional<SessionLog> SessionRecorder::LoadSession(const std::string& id) {
    m_loadProblem.clear();
    if (!m_available) return std::nullopt;
    SessionStore reader(m_connection);
    std::optional<SessionLog> log;
    if (reader.Attach()) log = reader.LoadSession(id);
    if (!log) m_loadProblem = reader.Reason();
    return log;
}

std::string SessionRecorder::LoadProblem() const { return m_loadProblem; }

void SessionRecorder::Enqueue(Job job) {
    if (!m_writer.joinable()) return;
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SessionRecorder::MarkAbandoned(const std::string& id) {
    if (m_unbegun && m_unbegun->start->id == id) return;  // never stored
    Enqueue(AbandonJob{id});
}

void SessionRecorder::DropUnbegunSession() {
    m_unbegun.reset();
    m_unbegunFacts.clear();
}

std::string SessionRecorder::BeginSession(SessionStart start) {
    if (start.id.empty()) start.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    if (start.startedAtMs == 0) start.startedAtMs = Now();
    m_log = SessionLog{};
    m_log.start = start;
    m_log.events.reserve(16384);  // a whole study, so that no event waits for the vector to grow
    m_nextSeq = 1;
    m_trialsPresented = 0;
    m_trial = CurrentTrial{};
    m_sliderNote = m_sliderCent = -1;
    m_sweepTest = 0;
    m_sweepDirection = SweepDirection::Rising;
    DropUnbegunSession();
    m_unbegun = BeginJob{std::make_shared<const SessionStart>(std::move(start))};
    return m_log.start.id;
}

void SessionRecorder::ContinueSession(const SessionLog& log, const std::string& programVersion) {
    DropUnbegunSession();
    m_log = log;
    m_log.end.reset();
    m_log.state = SessionState::Open;
    m_log.events.reserve(m_log.events.size() + 16384);
    m_nextSeq = 1;
    m_trialsPresented = 0;
    m_trial = CurrentTrial{};
    // The trial under way has no pip in this run yet: its response time counts from the next one.
    for (const LoggedEvent& logged : log.events) {
        m_nextSeq = std::max(m_nextSeq, logged.seq + 1);
        Follow(logged.event);
    }
    // The view puts the sliders where the resumed study has them (the start of the trial under
    // way, which starts afresh): a report of them there is no move of the participant's.
    const ResumeState resumed = ReduceSession(log);
    m_sliderNote = resumed.note;
    m_sliderCent = resumed.cent;
    Enqueue(ContinueJob{log.start.id});
    Record(SessionResumed{0, programVersion});
}

void SessionRecorder::StampTrial(SessionEvent& event) {
    const int64_t now = Now();
    std::visit([now](auto& e) { e.atMs = now; }, event);
    if (auto* t = std::get_if<TrialPresented>(&event)) {
        t->orderIndex = m_trialsPresented;
    } else if (auto* p = std::get_if<PipPlayed>(&event)) {
        p->orderIndex = m_trial.orderIndex;
        if (!m_trial.firstPipMs) m_trial.firstPipMs = now;
    } else if (auto* tone = std::get_if<ToneSwitched>(&event)) {
        tone->orderIndex = m_trial.orderIndex;
    } else if (auto* slider = std::get_if<SliderMoved>(&event)) {
        slider->orderIndex = m_trial.orderIndex;
    } else if (auto* a = std::get_if<TrialAnswered>(&event)) {
        a->orderIndex = m_trial.orderIndex;
        a->cell = m_trial.cell;
        if (a->matched) {
            a->semitones = Semitones(a->matchedHz, m_trial.carrierHz);
        } else {
            a->matchedHz = 0.0;
            a->semitones = 0.0;
        }
        a->responseMs.reset();
        if (m_trial.firstPipMs) a->responseMs = now - *m_trial.firstPipMs;
    } else if (auto* stop = std::get_if<SweepStopped>(&event)) {
        stop->testIndex = m_sweepTest;
        stop->direction = m_sweepDirection;
        if (stop->end == SweepEnd::ByTimeout) stop->limitStored = false;
        if (!stop->limitStored) stop->limitHz = 0.0;
    }
    Follow(event);
}

// What stamping the events after this one takes from it: the trial under way, the sliders' last
// positions and the sweep under way. The same for an event recorded and one loaded to continue.
void SessionRecorder::Follow(const SessionEvent& event) {
    if (const auto* t = std::get_if<TrialPresented>(&event)) {
        ++m_trialsPresented;
        m_trial = CurrentTrial{t->orderIndex, t->cell, t->carrierHz, std::nullopt};
        m_sliderNote = t->startNote;
        m_sliderCent = t->startCent;
    } else if (const auto* m = std::get_if<SliderMoved>(&event)) {
        m_sliderNote = m->note;
        m_sliderCent = m->cent;
    } else if (const auto* s = std::get_if<SweepStarted>(&event)) {
        m_sweepTest = s->testIndex;
        m_sweepDirection = s->direction;
    }
}

void SessionRecorder::Record(SessionEvent event) {
    StampTrial(event);
    const bool durable = Durable(event);
    const bool fact = std::holds_alternative<SessionFact>(event);
    m_log.events.push_back(LoggedEvent{m_nextSeq++, std::move(event)});
    EventJob job{m_log.events.back(), durable};
    if (m_unbegun && fact) {
        m_unbegunFacts.push_back(std::move(job));
        return;
    }
    if (m_unbegun) {
        Enqueue(std::move(*m_unbegun));
        for (Job& held : m_unbegunFacts) Enqueue(std::move(held));
        DropUnbegunSession();
    }
    Enqueue(std::move(job));
}

void SessionRecorder::ReportSliders(int note, int cent) {
    if (note != m_sliderNote || cent != m_sliderCent) Record(SliderMoved{0, 0, note, cent});
}

void SessionRecorder::EndSession(int underruns, bool finished) {
    const SessionEnded end{Now(), underruns, finished};
    m_log.end = end;
    if (finished) m_log.state = SessionState::Finished;
    if (m_unbegun) {
        DropUnbegunSession();  // nothing happened in it: it is not kept
        return;
    }
    Enqueue(EndJob{end});
}

bool SessionRecorder::Flush() {
    if (!m_writer.joinable()) return false;
    std::unique_lock lock(m_mutex);
    const uint64_t ticket = ++m_flushAsked;
    m_wake.notify_one();
    m_done.wait(lock, [&] { return m_flushServed >= ticket; });
    return m_unstored == 0 && m_unsynced == 0 && !m_refused;
}

std::optional<std::string> SessionRecorder::TakeWriteError() {
    std::lock_guard lock(m_mutex);
    std::optional<std::string> message;
    message.swap(m_errorToTell);
    return message;
}

size_t SessionRecorder::Unstored() const {
    std::lock_guard lock(m_mutex);
    return m_unstored + m_pending.size();
}

size_t SessionRecorder::Unconfirmed() const {
    std::lock_guard lock(m_mutex);
    return m_unstored + m_pending.size() + m_unsynced;
}

SessionLog SessionRecorder::Log() const { return m_log; }

bool SessionRecorder::Commit(SessionStore& store, const Job& job, std::string& sessionId) {
    // Begin and Continue name the session the events after them belong to.
    if (const auto* begin = std::get_if<BeginJob>(&job)) {
        if (!store.WriteSession(*begin->start)) return false;
        sessionId = begin->start->id;
        return true;
    }
    if (const auto* resumed = std::get_if<ContinueJob>(&job)) {
        if (!store.TakeLease(resumed->id)) return false;
        sessionId = resumed->id;
        return true;
    }
    if (const auto* event = std::get_if<EventJob>(&job)) {
        if (!store.WriteEvent(sessionId, event->logged, event->durable)) return false;
        if (m_options.onCommitted) m_options.onCommitted(event->logged.seq);
        return true;
    }
    if (const auto* end = std::get_if<EndJob>(&job)) return store.WriteEnd(sessionId, end->end);
    return store.WriteAbandoned(std::get<AbandonJob>(job).id);
}

namespace {

// A job written again after a -wal file was lost under it: SQLite refusing its key means the
// first commit had reached the file after all.
bool StoredAlready(const SessionStore& store) {
    return store.Reason().find("UNIQUE constraint failed") != std::string::npos;
}

}  // namespace

// The locks only once a second: reading /proc/locks costs a third of a millisecond.
std::optional<std::string> SessionRecorder::HoldProblem(WriterState& writer) {
    if (!m_hold) return std::nullopt;
    const auto now = std::chrono::steady_clock::now();
    const bool checkLocks = writer.locksExpected && now >= writer.nextLockCheck;
    if (checkLocks) writer.nextLockCheck = now + std::chrono::milliseconds(m_options.holdCheckMs);
    return m_hold->Problem(checkLocks);
}

std::optional<SessionRecorder::Failure> SessionRecorder::KeepHold(WriterState& writer, bool& reopened,
                                                                  const std::optional<std::string>& problem) {
    if (!writer.store || !problem) return std::nullopt;
    // SQLite keeps one view of the file for all the connections of a process: it takes the locks
    // again and maps the -shm file that is there now only when none is left open.
    writer.store->DetachWithoutCheckpoint();
    writer.store.reset();
    writer.locksExpected = false;
    if (m_hold->Forget() || reopened) return Failure{StoreProblem::CannotOpen, *problem, false, true};
    reopened = true;
    writer.store.emplace(m_connection);
    // A commit takes the locks at once, before another program's close could find none.
    if (!writer.store->Attach() || !writer.store->Sync()) {
        Failure failure{writer.store->Problem(), writer.store->Reason()};
        writer.store.reset();
        return failure;
    }
    writer.locksExpected = true;
    writer.nextLockCheck = {};
    return std::nullopt;
}

// writer.unsynced counts the commits made without a sync since the last one that synced; `sync`
// asks for a sync of those at the end (a flush, the end).
std::optional<SessionRecorder::Failure> SessionRecorder::CommitBacklog(WriterState& writer, std::deque<Job>& backlog,
                                                                       bool sync) {
    if (!writer.store) {
        writer.store.emplace(m_connection);
        if (!writer.store->Attach()) {
            Failure failure{writer.store->Problem(), writer.store->Reason()};
            writer.store.reset();  // made anew at the next try
            return failure;
        }
        if (!writer.checked && !writer.store->QuickCheck()) {
            return Failure{StoreProblem::Damaged, writer.store->Reason(), true};
        }
        writer.checked = true;
        writer.locksExpected = true;
    }
    bool reopened = false;
    if (std::optional<Failure> failure = KeepHold(writer, reopened, HoldProblem(writer))) return failure;
    while (!backlog.empty()) {
        SessionStore& store = *writer.store;
        const Job& job = backlog.front();
        if (!Commit(store, job, writer.sessionId) && !(writer.uncertain && StoredAlready(store))) {
            return Failure{store.Problem(), store.Reason()};
        }
        writer.locksExpected = true;
        writer.uncertain = false;
        if (std::optional<std::string> problem = HoldProblem(writer)) {
            writer.uncertain = true;  // written again on the connection made anew
            if (std::optional<Failure> failure = KeepHold(writer, reopened, problem)) return failure;
            continue;
        }
        const auto* event = std::get_if<EventJob>(&job);
        if (event && !event->durable) {
            ++writer.unsynced;
        } else if (!std::holds_alternative<ContinueJob>(job)) {
            writer.unsynced = 0;  // a durable commit syncs the journal, and every commit before it
        }
        backlog.pop_front();
    }
    if (sync && writer.unsynced > 0) {
        if (!writer.store->Sync()) return Failure{writer.store->Problem(), writer.store->Reason()};
        writer.unsynced = 0;
    }
    return std::nullopt;
}

// The writer: takes whatever the UI thread queued, appends it to its backlog and commits the
// backlog in order. A failed commit ends the round: the job stays first in the backlog and is
// tried again after retryMs, or at once when a flush or the end asks for it.
void SessionRecorder::WriterLoop() {
    using Clock = std::chrono::steady_clock;
    WriterState writer;
    std::deque<Job> backlog;
    std::deque<Job> taken;
    bool refused = false;   // the file failed its check: nothing is ever written to it
    bool retrying = false;  // a write failed; the next try is at retryAt
    Clock::time_point retryAt{};
    const auto heartbeat = std::chrono::milliseconds(m_options.leaseHeartbeatMs);
    Clock::time_point beatAt = Clock::now() + heartbeat;

    std::unique_lock lock(m_mutex);
    for (;;) {
        auto ready = [&] { return m_stopping || m_flushAsked > m_flushServed || !m_pending.empty(); };
        const auto wakeAt = [&] {
            if (retrying) return std::min(retryAt, beatAt);
            // Woken with nothing to do, the round checks the hold on the store's files.
            if (writer.store) return std::min(Clock::now() + std::chrono::milliseconds(m_options.holdCheckMs), beatAt);
            return beatAt;
        };
        m_wake.wait_until(lock, wakeAt(), ready);
        const bool stopping = m_stopping;
        const uint64_t flushTicket = m_flushAsked;
        const bool urgent = stopping || flushTicket > m_flushServed;
        taken.swap(m_pending);
        lock.unlock();

        for (Job& job : taken) backlog.push_back(std::move(job));
        taken.clear();
        std::optional<Failure> failure;
        if (refused) {
            backlog.clear();  // the events stay in the log in memory
        } else if (urgent || ((!backlog.empty() || writer.store) && (!retrying || Clock::now() >= retryAt))) {
            failure = CommitBacklog(writer, backlog, urgent);
            retrying = failure.has_value();
            if (retrying) retryAt = Clock::now() + std::chrono::milliseconds(m_options.retryMs);
            if (failure && failure->refused) {
                refused = true;
                retrying = false;
                backlog.clear();
            }
        }
        // However busy the writer is: the session under way is still this program's.
        if (Clock::now() >= beatAt) {
            if (writer.store && !refused && !retrying && !writer.sessionId.empty())
                writer.store->RenewLease(writer.sessionId);
            beatAt = Clock::now() + heartbeat;
        }

        lock.lock();
        m_unstored = backlog.size();
        m_unsynced = refused ? 0 : writer.unsynced;
        if (refused) m_refused = true;
        if (failure && failure->refused) {
            m_errorToTell = StoreUnavailableMessage(m_connection.database, failure->problem, failure->reason);
        } else if (failure && !failure->quiet && !m_failing) {
            m_failing = true;
            m_errorToTell = StoreWriteFailedMessage(m_connection.database, failure->problem, failure->reason);
        } else if (!retrying) {
            m_failing = false;
        }
        m_flushServed = std::max(m_flushServed, flushTicket);
        m_done.notify_all();
        if (stopping && m_pending.empty()) break;
    }
    lock.unlock();
    // A normal end: the session is free for the next program to offer.
    if (writer.store && !refused) writer.store->ReleaseLeases();
}
