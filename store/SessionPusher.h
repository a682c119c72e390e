#pragma once
// Pushes sessions of a booth's store to the lab's server (the push_to setting) on a thread of its
// own, so that a server that is down or slow never holds up a study: every call returns at once,
// each round of pushing gives up within a time limit, and its outcome comes back through a
// callback and a polled status. Qt Core and Qt SQL only.
//
// How the program uses it (it lives as long as the recorder, with the store's path):
//   at start, once the recorder is up and push_to is set:
//       pusher = std::make_unique<SessionPusher>(SqliteFile(path), pushTo, options);
//       pusher->PushUnsent();                  // what earlier runs could not send
//   a study finished: recorder.EndSession(underruns, true);
//       pusher->Push({recorder.SessionId()}, [&recorder] { return recorder.Flush(); });
//       // the pusher reads the store: the recorder's writes are waited for on the pusher's thread
//   options.onDone runs on the pusher's thread: post the outcome to the window's thread to show it
//   (a status line, never a box that stops the study); or poll Status() from the 500 ms timer.
//   at exit: the destructor lets the round under way end at its next session and waits for it:
//   at most about the time limit.

#include "store/SessionStore.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct PushOutcome {
    bool ok = false;      // every session of the round is on the server
    int stored = 0;       // new there, or replaced by a newer state of it
    int unchanged = 0;    // there already
    int failed = 0;       // not pushed: tried again by the next PushUnsent
    std::string message;  // one line in English: what was done, or what failed and why; never a password
};

struct PusherOptions {
    int timeLimitMs = 20000;                         // per round: connecting and every session of it
    std::function<void(const PushOutcome&)> onDone;  // after each round, on the pusher's thread (not to call WaitIdle)
    std::function<int64_t()> clock;                  // UTC ms for the push records; the system clock when empty
};

struct PusherStatus {
    bool busy = false;  // a round is queued or under way
    int roundsDone = 0;
    std::optional<PushOutcome> last;
};

class SessionPusher {
public:
    // `local` is the booth's store, `pushTo` the server's URL. Nothing is connected here; a URL
    // that cannot be used (one with a password is refused) makes every round fail with its reason.
    SessionPusher(StoreConnection local, const std::string& pushTo, PusherOptions options = {});
    ~SessionPusher();
    SessionPusher(const SessionPusher&) = delete;
    SessionPusher& operator=(const SessionPusher&) = delete;

    // Queue a round and return at once.
    void PushUnsent();  // every finished or imported session not yet on the server
    // These sessions, in whatever state the store holds them. `ready`, when given, runs first on
    // the pusher's thread; false (the store has not taken every write yet) pushes none of them.
    void Push(std::vector<std::string> ids, std::function<bool()> ready = {});

    PusherStatus Status() const;
    // Waits up to `ms` until no round is queued or under way; true when none is.
    bool WaitIdle(int ms);

private:
    struct Round {
        bool unsent = false;
        std::vector<std::string> ids;
        std::function<bool()> ready;
    };
    void Enqueue(Round round);
    void Loop();
    PushOutcome RunRound(const Round& round);
    int64_t Now() const;

    StoreConnection m_local;
    std::optional<StoreConnection> m_server;
    std::string m_target;  // the server's URL as pushes are recorded under it
    std::string m_urlError;
    PusherOptions m_options;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Round> m_rounds;
    bool m_running = false;
    bool m_stopping = false;
    int m_roundsDone = 0;
    std::optional<PushOutcome> m_last;
    std::thread m_thread;
};
