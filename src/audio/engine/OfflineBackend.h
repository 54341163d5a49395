#pragma once
// An output with no clock: the mix runs only when a caller advances the device by a number of frames
// (OfflineAdvance), so tests see every sample deterministically. A queued offline output also keeps
// commands for its playing channels in the device's queue until the next advance, as a sound card's mix
// does, so tests can order commands, mixes and releases as they happen on a real device.
#include "audio/engine/Backend.h"
#include "audio/engine/Types.h"

namespace audio {

class OfflineBackend : public Backend {
  public:
    explicit OfflineBackend(bool queued = false) : queued_(queued) {}
    int Open(int rate, int channels, RenderFn) override {
        rate_ = rate;
        return ERROR_OK;
    }
    bool Start() override { return true; }
    void Stop() override {}
    void Close() override {}
    bool Threaded() const override { return false; }
    bool QueuesCommands() const override { return queued_; }
    int PeriodFrames() const override { return 256; }
    int LatencyMs() const override { return 0; }
    int Rate() const override { return rate_; }

  private:
    bool queued_;
    int rate_ = 44100;
};

}  // namespace audio
