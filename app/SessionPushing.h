#pragma once
// The push_to setting at work: this booth's finished sessions copied to the lab's server by the
// pusher on its own thread (store/SessionPusher.h), one line on stderr for each round, and a
// close that waits only briefly for a round still under way.

#include <memory>
#include <string>

class SessionPusher;
class SessionRecorder;

// How long the close waits for a round under way; what it leaves unsent goes at the next start.
constexpr int kPushGraceAtExitMs = 2000;
constexpr int kPushTimeLimitMs = 20000;

// None without a URL, or when the store cannot be used (one line on stderr says so); otherwise
// the pusher, already sending what earlier runs left unsent. `url` has been checked.
std::unique_ptr<SessionPusher> StartPushing(const SessionRecorder& recorder, const std::string& url,
                                            int timeLimitMs = kPushTimeLimitMs);

// Waits up to graceMs for the rounds queued or under way. False, with a line on stderr, when one
// is still going: the caller then ends the process without waiting for it.
bool FinishPushing(SessionPusher& pusher, int graceMs = kPushGraceAtExitMs);
