#pragma once
// An output with no clock: the mix runs only when a caller advances the device by a number of frames
// (OfflineAdvance), so tests see every sample deterministically.
#include "audio/engine/Backend.h"
#include "audio/engine/Types.h"

namespace audio {

class OfflineBackend : public Backend {
  public:
    int Open(int rate, int channels, RenderFn) override {
        rate_ = rate;
        return ERROR_OK;
    }
    bool Start() override { return true; }
    void Stop() override {}
    void Close() override {}
    bool Threaded() const override { return false; }
    int PeriodFrames() const override { return 256; }
    int LatencyMs() const override { return 0; }
    int Rate() const override { return rate_; }

  private:
    int rate_ = 44100;
};

}  // namespace audio
