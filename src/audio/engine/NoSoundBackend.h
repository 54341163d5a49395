#pragma once
// The "no sound" device: a thread that renders one period at a time on the steady clock and throws the
// result away, so that streams play, end and raise their syncs in real time without a sound card. A
// sound card whose output went away keeps time on one of these too.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/engine/Backend.h"

namespace audio {

class NoSoundBackend : public Backend {
  public:
    // The period is read from `periodMs` when the device is opened (it follows the engine's configuration).
    explicit NoSoundBackend(const std::atomic<std::uint32_t>& periodMs) : periodSource_(periodMs) {}
    ~NoSoundBackend() override { Close(); }

    int Open(int rate, int channels, RenderFn render) override;
    bool Start() override;
    // Starts as if it had been rendering since `from` (at most a few seconds back): the missed periods are
    // rendered at once, then it keeps pace.
    void StartFrom(std::chrono::steady_clock::time_point from);
    void Stop() override;
    void Close() override;
    bool Threaded() const override { return true; }
    int PeriodFrames() const override { return period_; }
    int LatencyMs() const override { return periodMs_; }
    int Rate() const override { return rate_; }

  private:
    void Run();

    const std::atomic<std::uint32_t>& periodSource_;
    int periodMs_ = 5;
    int rate_ = 44100;
    int channels_ = 2;
    int period_ = 441;
    RenderFn render_;
    std::vector<float> buffer_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool running_ = false;
    bool quit_ = false;
    bool restarted_ = false;
    std::chrono::steady_clock::time_point from_{};
};

}  // namespace audio
