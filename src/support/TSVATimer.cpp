#include "support/TSVATimer.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace nv {

using Clock = std::chrono::steady_clock;

struct TSVATimer::State {
    std::mutex mutex;
    std::condition_variable wake;

    // Null once destruction has begun: nothing may reach the timer object after that.
    TSVATimer* owner = nullptr;
    bool enabled = false;
    bool quit = false;
    int interval = 1000;
    // Bumped whenever the timer is enabled, disabled or re-timed, so that the worker drops the period
    // it was counting and a tick posted under an older generation is recognised as stale.
    unsigned long long generation = 0;
    Clock::time_point periodStart;
    unsigned long long lastPosted = 0;
    unsigned long long lastDone = 0;

    TimerThreadPriority priority = TimerThreadPriority::Normal;
    int baseNice = 0;
    pid_t tid = 0;  // the worker's kernel thread id, 0 until it runs
};

namespace {

int NiceOffset(TimerThreadPriority p) {
    switch (p) {
        case TimerThreadPriority::Idle:
            return 19;
        case TimerThreadPriority::Lowest:
            return 10;
        case TimerThreadPriority::Lower:
            return 5;
        case TimerThreadPriority::Normal:
            return 0;
        case TimerThreadPriority::Higher:
            return -5;
        case TimerThreadPriority::Highest:
            return -10;
        case TimerThreadPriority::TimeCritical:
            return -15;
    }
    return 0;
}

int CurrentThreadNice() {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    return errno == 0 ? nice : 0;
}

// On Linux a thread id given to setpriority addresses that one thread, not the whole process.
// Failure (raising the priority without the right to) leaves the thread as it is.
void ApplyNice(pid_t tid, int baseNice, TimerThreadPriority priority) {
    if (tid == 0) return;
    const int nice = std::clamp(baseNice + NiceOffset(priority), -20, 19);
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
}

}  // namespace

TSVATimer::TSVATimer(QObject* owner) : QObject(owner), state_(std::make_shared<State>()) {
    state_->owner = this;
    state_->baseNice = CurrentThreadNice();
    worker_ = std::thread(&TSVATimer::Run, state_);
}

TSVATimer::~TSVATimer() {
    {
        std::lock_guard lock(state_->mutex);
        state_->quit = true;
        state_->enabled = false;
        state_->owner = nullptr;
        ++state_->generation;
    }
    state_->wake.notify_all();
    worker_.join();
}

bool TSVATimer::Enabled() const {
    std::lock_guard lock(state_->mutex);
    return state_->enabled;
}

void TSVATimer::SetEnabled(bool enabled) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->enabled == enabled) return;
        state_->enabled = enabled;
        ++state_->generation;
        state_->periodStart = Clock::now();
    }
    state_->wake.notify_all();
}

int TSVATimer::Interval() const {
    std::lock_guard lock(state_->mutex);
    return state_->interval;
}

void TSVATimer::SetInterval(int ms) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->interval == ms) return;
        state_->interval = ms;
        // Same as disabling and enabling again: the running period is abandoned.
        ++state_->generation;
        state_->periodStart = Clock::now();
    }
    state_->wake.notify_all();
}

TimerThreadPriority TSVATimer::ThreadPriority() const {
    std::lock_guard lock(state_->mutex);
    return state_->priority;
}

void TSVATimer::SetThreadPriority(TimerThreadPriority priority) {
    std::lock_guard lock(state_->mutex);
    state_->priority = priority;
    ApplyNice(state_->tid, state_->baseNice, priority);
}

void TSVATimer::Fire() {
    // A copy, because the handler may replace OnTimer or delete this timer while it runs.
    const auto handler = OnTimer;
    if (!handler) return;
    try {
        handler(*this);
    } catch (...) {
        // A failing tick must not stop the timer or escape into the event loop.
    }
}

void TSVATimer::Deliver(const std::shared_ptr<State>& state, unsigned long long generation,
                        unsigned long long serial) {
    TSVATimer* timer = nullptr;
    {
        std::lock_guard lock(state->mutex);
        if (state->owner && state->enabled && state->generation == generation) timer = state->owner;
    }
    if (timer) timer->Fire();
    {
        std::lock_guard lock(state->mutex);
        state->lastDone = std::max(state->lastDone, serial);
    }
    state->wake.notify_all();
}

void TSVATimer::Run(std::shared_ptr<State> state) {
    State& s = *state;
    std::unique_lock lock(s.mutex);
    s.tid = gettid();
    pthread_setname_np(pthread_self(), "TSVATimer");
    ApplyNice(s.tid, s.baseNice, s.priority);

    while (!s.quit) {
        if (!s.enabled || s.interval <= 0) {
            s.wake.wait(lock);
            continue;
        }
        const auto generation = s.generation;
        const auto period = std::chrono::milliseconds(s.interval);
        const auto stale = [&] { return s.quit || s.generation != generation; };
        auto due = s.periodStart + period;
        while (!s.wake.wait_until(lock, due, stale)) {
            const auto serial = ++s.lastPosted;
            // Posting needs the owner object alive; it is, since the destructor clears `owner` under
            // this lock before the object goes away, and waits for this thread to end.
            QMetaObject::invokeMethod(
                s.owner, [state, generation, serial] { Deliver(state, generation, serial); },
                Qt::QueuedConnection);
            s.wake.wait(lock, [&] { return stale() || s.lastDone >= serial; });
            if (stale()) break;
            due += period;
            // Periods missed while the owner thread was busy give one late tick now, not a burst.
            const auto now = Clock::now();
            if (due < now) due = now;
        }
    }
}

}  // namespace nv
