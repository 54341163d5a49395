#include "audio/engine/NoSoundBackend.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>

#include "audio/engine/Types.h"

namespace audio {

namespace {
constexpr std::chrono::seconds kMaxCatchUp{5};
}  // namespace

int NoSoundBackend::Open(int rate, int channels, RenderFn render) {
    rate_ = rate;
    channels_ = channels;
    periodMs_ = static_cast<int>(periodSource_.load());
    period_ = std::max(16, rate * std::max(1, periodMs_) / 1000);
    render_ = std::move(render);
    buffer_.assign(static_cast<std::size_t>(period_) * channels_, 0.0f);
    quit_ = false;
    thread_ = std::thread([this] { Run(); });
    return ERROR_OK;
}

bool NoSoundBackend::Start() {
    StartFrom(std::chrono::steady_clock::now());
    return true;
}

void NoSoundBackend::StartFrom(std::chrono::steady_clock::time_point from) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_) {
            restarted_ = true;
            from_ = std::max(from, std::chrono::steady_clock::now() - kMaxCatchUp);
        }
        running_ = true;
    }
    cv_.notify_all();
}

void NoSoundBackend::Stop() {
    // Taking the lock waits for a render in progress: Run() holds it while rendering.
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
}

void NoSoundBackend::Close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        running_ = false;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void NoSoundBackend::Run() {
    // Keep time like a sound card would: ask for real-time scheduling (granted to privileged processes;
    // without it the device still runs, only with more timing jitter).
    sched_param sp{};
    sp.sched_priority = std::max(1, sched_get_priority_min(SCHED_FIFO) + 10);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::nanoseconds(static_cast<long long>(period_) * 1000000000LL / rate_);
    auto next = clock::now();
    bool catchingUp = false;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return quit_ || running_; });
        if (quit_) return;
        const auto now = clock::now();
        if (restarted_) {
            // A start renders from the time it names, not from where the last run stopped.
            restarted_ = false;
            next = from_;
            catchingUp = next < now;
        }
        if (catchingUp && next >= now) catchingUp = false;
        if (!catchingUp && next < now - 10 * period) next = now;  // far behind (a stalled machine): skip
        render_(buffer_.data(), period_);
        next += period;
        cv_.wait_until(lock, next, [this] { return quit_ || !running_; });
        if (quit_) return;
    }
}

}  // namespace audio
