#pragma once
// A caller's DSP procedure in the effect chain; it gets the channel's float samples in place.
#include "audio/engine/Effect.h"

namespace audio {

class DspEffect : public Effect {
  public:
    DspEffect(DspProc* proc, void* user, int priority)
        : Effect(Kind::Dsp, priority), proc_(proc), user_(user) {}
    DWORD channelHandle = 0;
    void Process(float* buffer, int frames, int chans) override {
        proc_(handle, channelHandle, buffer, static_cast<DWORD>(frames) * chans * sizeof(float), user_);
    }

  private:
    DspProc* proc_;
    void* user_;
};

}  // namespace audio
