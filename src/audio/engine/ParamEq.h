#pragma once
// One parametric equaliser band: a peaking biquad at fCenter Hz, fBandwidth semitones wide, fGain dB at
// the centre. A band at 0 dB passes the signal untouched.
//
// Threads: see Effect.
#include <array>

#include "audio/engine/Effect.h"

namespace audio {

class ParamEq : public Effect {
  public:
    explicit ParamEq(int priority);
    static bool Valid(const ParamBlock& p);
    void Prepare(int chans, int rate) override;
    void Apply(const ParamBlock& p) override;
    void Process(float* buffer, int frames, int chans) override;

  private:
    void Design();

    int rate_ = 44100;
    float center_ = 1000, bandwidth_ = 12, gain_ = 0;
    bool bypass_ = true;
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    struct State {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    std::array<State, 32> state_{};
};

}  // namespace audio
