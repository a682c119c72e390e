#include "store/SessionRecorder.h"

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
    m_reader.emplace(m_connection);
    // The whole-file check would hold the start-up for a second with a year of sessions: the
    // writer makes it before its first write, and a damaged file is never written.
    m_available = m_reader->Open(/*quickCheck=*/false);
    if (!m_available) {
        m_openMessage = StoreUnavailableMessage(m_connection.database, m_reader->Problem(), m_reader->Reason());
        m_reader.reset();
        return;
    }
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

std::optional<ResumeCandidate> SessionRecorder::FindResumable(int64_t maxAgeMs) {
    if (!m_reader) return std::nullopt;
    return m_reader->FindResumable(Now() - maxAgeMs);
}

std::optional<SessionLog> SessionRecorder::LoadSession(const std::string& id) {
    if (!m_reader) return std::nullopt;
    return m_reader->LoadSession(id);
}

void SessionRecorder::Enqueue(Job job) {
    if (!m_writer.joinable()) return;
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SessionRecorder::MarkAbandoned(const std::string& id) { Enqueue(AbandonJob{id}); }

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
    Enqueue(BeginJob{std::make_shared<const SessionStart>(std::move(start))});
    return m_log.start.id;
}

void SessionRecorder::ContinueSession(const SessionLog& log, const std::string& programVersion) {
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
    m_log.events.push_back(LoggedEvent{m_nextSeq++, std::move(event)});
    Enqueue(EventJob{m_log.events.back(), durable});
}

void SessionRecorder::ReportSliders(int note, int cent) {
    if (note != m_sliderNote || cent != m_sliderCent) Record(SliderMoved{0, 0, note, cent});
}

void SessionRecorder::EndSession(int underruns, bool finished) {
    const SessionEnded end{Now(), underruns, finished};
    m_log.end = end;
    if (finished) m_log.state = SessionState::Finished;
    Enqueue(EndJob{end});
}

bool SessionRecorder::Flush() {
    if (!m_writer.joinable()) return false;
    std::unique_lock lock(m_mutex);
    const uint64_t ticket = ++m_flushAsked;
    m_wake.notify_one();
    m_done.wait(lock, [&] { return m_flushServed >= ticket; });
    return m_unstored == 0 && !m_refused;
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

SessionLog SessionRecorder::Log() const { return m_log; }

bool SessionRecorder::Commit(SessionStore& store, const Job& job, std::string& sessionId) {
    // Begin and Continue name the session the events after them belong to.
    if (const auto* begin = std::get_if<BeginJob>(&job)) {
        if (!store.WriteSession(*begin->start)) return false;
        sessionId = begin->start->id;
        return true;
    }
    if (const auto* resumed = std::get_if<ContinueJob>(&job)) {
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

std::optional<SessionRecorder::Failure> SessionRecorder::CommitBacklog(std::optional<SessionStore>& store,
                                                                       std::deque<Job>& backlog,
                                                                       std::string& sessionId) {
    if (!store) {
        store.emplace(m_connection);
        if (!store->Attach()) {
            Failure failure{store->Problem(), store->Reason()};
            store.reset();  // made anew at the next try
            return failure;
        }
        if (!store->QuickCheck()) return Failure{StoreProblem::Damaged, store->Reason(), true};
    }
    while (!backlog.empty()) {
        if (!Commit(*store, backlog.front(), sessionId)) return Failure{store->Problem(), store->Reason()};
        backlog.pop_front();
    }
    return std::nullopt;
}

// The writer: takes whatever the UI thread queued, appends it to its backlog and commits the
// backlog in order. A failed commit ends the round: the job stays first in the backlog and is
// tried again after retryMs, or at once when a flush or the end asks for it.
void SessionRecorder::WriterLoop() {
    using Clock = std::chrono::steady_clock;
    std::optional<SessionStore> store;
    std::string sessionId;
    std::deque<Job> backlog;
    std::deque<Job> taken;
    bool refused = false;   // the file failed its check: nothing is ever written to it
    bool retrying = false;  // a write failed; the next try is at retryAt
    Clock::time_point retryAt{};

    std::unique_lock lock(m_mutex);
    for (;;) {
        auto ready = [&] { return m_stopping || m_flushAsked > m_flushServed || !m_pending.empty(); };
        if (retrying) {
            m_wake.wait_until(lock, retryAt, ready);
        } else {
            m_wake.wait(lock, ready);
        }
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
        } else if (urgent || !retrying || Clock::now() >= retryAt) {
            failure = CommitBacklog(store, backlog, sessionId);
            retrying = failure.has_value();
            if (retrying) retryAt = Clock::now() + std::chrono::milliseconds(m_options.retryMs);
            if (failure && failure->refused) {
                refused = true;
                retrying = false;
                backlog.clear();
            }
        }

        lock.lock();
        m_unstored = backlog.size();
        if (refused) m_refused = true;
        if (failure && failure->refused) {
            m_errorToTell = StoreUnavailableMessage(m_connection.database, failure->problem, failure->reason);
        } else if (failure && !m_failing) {
            m_failing = true;
            m_errorToTell = StoreWriteFailedMessage(m_connection.database, failure->problem, failure->reason);
        } else if (!retrying) {
            m_failing = false;
        }
        m_flushServed = std::max(m_flushServed, flushTicket);
        m_done.notify_all();
        if (stopping && m_pending.empty()) break;
    }
}
