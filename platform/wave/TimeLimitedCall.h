#pragma once
// A call that may wait on something outside the process, a sound server that has stopped
// answering above all, made on a thread of its own so that the caller waits a bounded time.

#include <chrono>
#include <functional>

// Runs `call` on a new thread and waits for it at most `limit`. True when it returned in time
// (everything it wrote is then visible to the caller). False when it did not: the thread is left
// to finish or hang on its own with `call` and what it owns, so `call` must hold by value (or by
// shared pointer) whatever it writes, and what it touches must outlive it.
bool CallWithin(std::chrono::milliseconds limit, std::function<void()> call);
