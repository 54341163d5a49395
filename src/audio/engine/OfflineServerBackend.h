#pragma once
// An offline output that behaves like a sound server keeping a long queue: the caller plays it forward
// frame by frame (OfflineAdvance), and before each of its periods the device's late mix is served as a
// real server's back end serves it (the queue topped up to `queueFrames` past the read position, changes
// landing `marginFrames` after it, spans written again where the mix rewrites them). What was played is
// exactly what a listener would have heard, so tests check the late mix sample by sample, without a
// clock and without a server.
//
// Threads: the caller's (under the engine's call lock, through OfflineAdvance).
#include <cstdint>
#include <vector>

#include "audio/engine/Backend.h"
#include "audio/engine/Types.h"

namespace audio {

class OfflineServerBackend : public Backend, public QueueWriter {
  public:
    OfflineServerBackend(std::int64_t queueFrames, int marginFrames, int periodFrames)
        : queue_(queueFrames), margin_(marginFrames), period_(periodFrames > 0 ? periodFrames : 256) {}

    int Open(int rate, int channels, RenderFn) override {
        rate_ = rate;
        channels_ = channels;
        return ERROR_OK;
    }
    bool Start() override { return true; }
    void Stop() override {}
    void Close() override {}
    bool Threaded() const override { return false; }
    bool QueuesCommands() const override { return true; }
    int PeriodFrames() const override { return period_; }
    int LatencyMs() const override { return static_cast<int>(queue_ * 1000 / rate_); }
    int Rate() const override { return rate_; }
    bool MixesLate() const override { return true; }
    void SetLateMix(LateMix* mix) override { mix_ = mix; }
    std::int64_t QueueFrames() const override { return queue_; }

    // Plays `frames` frames (into `out`, frames x channels, when not null).
    void Play(std::int64_t frames, float* out);
    void Write(std::int64_t frame, const float* data, int frames) override;

    std::int64_t Played() const { return played_; }
    std::int64_t Written() const { return written_; }
    // Frames written behind the read position (they would never be heard): a late mix must make none.
    std::int64_t WrittenBehind() const { return behind_; }
    // Frames played that had not been written (the queue ran dry).
    std::int64_t Starved() const { return starved_; }
    // Frames of audio written again over what the queue held.
    std::int64_t Rewritten() const { return rewritten_; }

  private:
    float* At(std::int64_t frame) {
        return ring_.data() + static_cast<std::size_t>(frame % capacity_) * channels_;
    }

    std::int64_t queue_;
    int margin_;
    int period_;
    int rate_ = 44100;
    int channels_ = 2;
    LateMix* mix_ = nullptr;
    std::vector<float> ring_;
    std::int64_t capacity_ = 0;
    std::int64_t played_ = 0;
    std::int64_t written_ = 0;  // the end of what was written
    std::int64_t behind_ = 0;
    std::int64_t starved_ = 0;
    std::int64_t rewritten_ = 0;
};

}  // namespace audio
