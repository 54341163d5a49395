#pragma once
// An effect or DSP procedure in a channel's chain, run on float samples after decoding and before the
// channel's volume and pan. Higher priorities run first; equal priorities in the order they were set.
//
// Threads: Process and Apply run on the thread that renders the channel and must not allocate;
// Params/Store are the caller side's copy, used by FXGetParameters.
#include <array>

#include "audio/engine/Object.h"

namespace audio {

class Channel;

class Effect : public Object {
  public:
    using ParamBlock = std::array<float, 4>;

    Effect(Kind kind, int priority) : Object(kind), priority(priority) {}
    // Prepares state for `chans` channels at `rate`; called once before the effect joins a chain.
    virtual void Prepare(int chans, int rate) {}
    virtual void Process(float* buffer, int frames, int chans) = 0;
    // Render side: takes new parameters (already validated).
    virtual void Apply(const ParamBlock& params) {}

    const int priority;
    DWORD type = 0;       // FX_PARAMEQ, FX_REVERB, or 0 for a DSP procedure
    ParamBlock params{};  // caller side copy
    Channel* channel = nullptr;
    Effect* next = nullptr;  // render side list
    bool linked = false;
};

}  // namespace audio
