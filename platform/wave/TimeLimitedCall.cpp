/*
 * Runs the callable on a new thread and waits on a condition variable; flag, mutex and condition
 * sit in one object owned by both sides, so a worker that outlasts the caller can still report.
 */
#include "platform/wave/TimeLimitedCall.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct Completion {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

}  // namespace

bool CallWithin(std::chrono::milliseconds limit, std::function<void()> call) {
    auto completion = std::make_shared<Completion>();
    std::thread worker([completion, call = std::move(call)] {
        call();
        std::lock_guard lock(completion->mutex);
        completion->done = true;
        completion->finished.notify_all();
    });
    bool done;
    {
        std::unique_lock lock(completion->mutex);
        done = completion->finished.wait_for(lock, limit, [&] { return completion->done; });
    }
    if (done) {
        worker.join();
    } else {
        // Destroying a std::thread that is still joinable would end the program.
        worker.detach();
    }
    return done;
}
