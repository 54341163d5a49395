/*
 * Runs a call on a detached helper thread while the caller waits on a shared Job until the call
 * finishes or the timeout passes. Both sides hold the Job by shared_ptr, so it lives until
 * whichever side is done last. Giving up marks the job abandoned under its mutex; the helper then
 * runs orphaned after the call returns and lowers the abandoned count.
 */
#include "audio/engine/BoundedCall.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace audio {

namespace {
// Raised by a waiter that gives up and lowered by its helper once orphaned has run.
std::atomic<int> gAbandoned{0};

struct Job {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
};
}  // namespace

bool RunBounded(std::function<void()> call, std::chrono::milliseconds timeout,
                std::function<void()> orphaned) {
    auto job = std::make_shared<Job>();
    std::thread([job, call = std::move(call), orphaned = std::move(orphaned)] {
        call();
        bool late = false;
        {
            std::lock_guard<std::mutex> lock(job->mutex);
            job->finished = true;
            // Setting finished and reading abandoned under the same lock that the waiter uses to
            // set abandoned decides exactly one outcome: either the waiter sees finished, or the
            // helper sees abandoned.
            late = job->abandoned;
        }
        job->done.notify_all();
        if (late) {
            if (orphaned) orphaned();
            gAbandoned.fetch_sub(1);
        }
    }).detach();
    std::unique_lock<std::mutex> lock(job->mutex);
    // The predicate covers a call that finished before the wait began, as well as spurious
    // wakeups.
    if (job->done.wait_for(lock, timeout, [&] { return job->finished; })) return true;
    job->abandoned = true;
    gAbandoned.fetch_add(1);
    return false;
}

int AbandonedCalls() {
    return gAbandoned.load();
}

}  // namespace audio
