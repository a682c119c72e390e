/*
 * Runs queued rounds of pushing one after another on a single worker thread. Callers only add a
 * round under the mutex and wake the worker, which takes the oldest, opens both stores, copies
 * session by session and publishes the outcome. The mutex guards the queue, the flags and the last
 * outcome, and is not held during the pushing itself. The server's connection and target are set
 * before the thread starts and only read afterwards, so they need no lock.
 */
#include "store/SessionPusher.h"

#include "store/SessionPush.h"
#include "store/StoreLocation.h"

#include <chrono>

namespace {

int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string Summary(const PushOutcome& o, const std::string& target) {
    return std::to_string(o.stored) + " stored, " + std::to_string(o.unchanged) + " there already, " +
           std::to_string(o.failed) + " not pushed to " + target;
}

}  // namespace

SessionPusher::SessionPusher(StoreConnection local, const std::string& pushTo, PusherOptions options)
    : m_local(std::move(local)), m_options(std::move(options)) {
    m_server = ServerConnection(pushTo, &m_urlError);
    m_target = m_server ? ServerUrl(*m_server) : std::string("the push_to server");
    // Started last, because Loop uses the members set above at once.
    m_thread = std::thread([this] { Loop(); });
}

SessionPusher::~SessionPusher() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Rounds still queued are dropped; their sessions stay unrecorded, so a later PushUnsent
        // finds those that are complete.
        m_rounds.clear();
    }
    m_wake.notify_one();
    m_thread.join();
}

int64_t SessionPusher::Now() const { return m_options.clock ? m_options.clock() : UtcNowMs(); }

void SessionPusher::PushUnsent() { Enqueue(Round{true, {}, {}}); }

void SessionPusher::Push(std::vector<std::string> ids, std::function<bool()> ready) {
    Enqueue(Round{false, std::move(ids), std::move(ready)});
}

void SessionPusher::Enqueue(Round round) {
    {
        // Only the last queued round is compared. A round under way has already left the queue, so
        // a request made meanwhile is queued and picks up sessions that ended since.
        std::lock_guard lock(m_mutex);
        // One round of the unsent ones queued covers every later request for them.
        if (round.unsent && !m_rounds.empty() && m_rounds.back().unsent) return;
        m_rounds.push_back(std::move(round));
    }
    m_wake.notify_one();
}

PusherStatus SessionPusher::Status() const {
    std::lock_guard lock(m_mutex);
    return PusherStatus{m_running || !m_rounds.empty(), m_roundsDone, m_last};
}

bool SessionPusher::WaitIdle(int ms) {
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_running && m_rounds.empty(); });
}

void SessionPusher::Loop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_rounds.empty(); });
        if (m_stopping) return;
        const Round round = std::move(m_rounds.front());
        m_rounds.pop_front();
        // Set before the lock is released: with the round off the queue, Status and WaitIdle would
        // otherwise see an idle pusher.
        m_running = true;
        lock.unlock();
        const PushOutcome outcome = RunRound(round);
        // Called without the lock, so the callback may call Push or Status. m_running is still
        // true, so WaitIdle called from here could only time out.
        if (m_options.onDone) m_options.onDone(outcome);
        lock.lock();
        m_running = false;
        m_last = outcome;
        ++m_roundsDone;
        m_idle.notify_all();
    }
}

PushOutcome SessionPusher::RunRound(const Round& round) {
    // The steady clock keeps the limit right when the system time is changed. The wait in
    // round.ready counts towards it.
    const int64_t deadline = SteadyMs() + m_options.timeLimitMs;
    PushOutcome outcome;
    if (!m_server) {
        outcome.message = "cannot push: " + m_urlError;
        return outcome;
    }
    if (round.ready && !round.ready()) {
        outcome.failed = static_cast<int>(round.ids.size());
        outcome.message = "not pushed to " + m_target + ": the store " + m_local.database +
                          " has not taken every write of the session yet";
        return outcome;
    }
    // Opened here for each round, because a Qt SQL connection may be used only on the thread that
    // created it.
    SessionStore local(m_local);
    if (!local.Open(/*quickCheck=*/false)) {
        outcome.message = "cannot push: the store " + m_local.database + " cannot be used: " + local.Reason();
        return outcome;
    }
    std::vector<std::string> ids = round.ids;
    if (round.unsent) {
        const auto unsent = local.UnpushedSessions(m_target, CompleteStates());
        if (!unsent) {
            outcome.message = "cannot push: the store " + m_local.database + " cannot be read: " + local.Reason();
            return outcome;
        }
        ids = *unsent;
    }
    if (ids.empty()) {
        outcome.ok = true;
        outcome.message = "nothing to push to " + m_target;
        return outcome;
    }
    SessionStore server(WithTimeLimit(*m_server, m_options.timeLimitMs));
    if (!server.Open(/*quickCheck=*/false)) {
        outcome.failed = static_cast<int>(ids.size());
        outcome.message = "cannot push to " + m_target + ": " + server.Reason();
        return outcome;
    }
    std::string problem, firstProblem;
    for (size_t i = 0; i < ids.size(); ++i) {
        // Stop and deadline are checked only between sessions, so a copy under way is not cut off
        // by them.
        bool stopping = false;
        {
            std::lock_guard lock(m_mutex);
            stopping = m_stopping;
        }
        if (stopping || SteadyMs() >= deadline) {
            // The session at i has not been tried and counts too: of 5 sessions, stopping at i = 2
            // adds 3.
            outcome.failed += static_cast<int>(ids.size() - i);
            if (firstProblem.empty()) firstProblem = stopping ? "stopped at exit" : "the time limit was reached";
            break;
        }
        const WriteOutcome pushed = PushSession(local, server, m_target, ids[i], Now(), &problem);
        switch (pushed) {
            case WriteOutcome::Stored:
            case WriteOutcome::Replaced: ++outcome.stored; break;
            case WriteOutcome::Unchanged: ++outcome.unchanged; break;
            case WriteOutcome::Failed: ++outcome.failed; break;
        }
        if (!problem.empty() && firstProblem.empty()) firstProblem = problem;
        if (pushed == WriteOutcome::Failed && !server.Connected()) {  // the rest would fail alike
            // The switch has counted session i already: of 5 sessions, a lost connection at i = 1
            // adds the other 3.
            outcome.failed += static_cast<int>(ids.size() - i - 1);
            break;
        }
    }
    // A session copied but not recorded locally leaves ok true, and the message still carries its
    // problem.
    outcome.ok = outcome.failed == 0;
    outcome.message = Summary(outcome, m_target) + (firstProblem.empty() ? "" : ": " + firstProblem);
    return outcome;
}
