#pragma once
// A reverb: parallel damped comb filters into series all-pass filters, fed by the mean of the channel's
// inputs and added to every output channel (two decorrelated tails, one for even and one for odd channels).
// fReverbTime is the time the tail takes to fall by 60 dB; fHighFreqRTRatio the same for high frequencies
// as a ratio of it; fReverbMix the tail's level in dB; fInGain the level into the tail in dB. The dry
// signal passes at unity. A mix of -96 dB or less is silence: the reverb then costs nothing.
//
// Threads: see Effect. Delay lines are sized once for the highest sample rate at creation.
#include <array>
#include <vector>

#include "audio/engine/Effect.h"

namespace audio {

class Reverb : public Effect {
  public:
    explicit Reverb(int priority);
    static bool Valid(const ParamBlock& p);
    void Prepare(int chans, int rate) override;
    void Apply(const ParamBlock& p) override;
    void Process(float* buffer, int frames, int chans) override;

  private:
    static constexpr int kCombs = 6;
    static constexpr int kAllpasses = 2;
    struct Comb {
        std::vector<float> line;
        int length = 1;
        int index = 0;
        float feedback = 0;
        float damp = 0;
        float store = 0;
    };
    struct Allpass {
        std::vector<float> line;
        int length = 1;
        int index = 0;
    };
    struct Tail {
        std::array<Comb, kCombs> combs;
        std::array<Allpass, kAllpasses> allpasses;
    };
    void Design();
    static float RunTail(Tail& t, float in);

    int rate_ = 44100;
    float inGain_ = 1, mix_ = 1, timeMs_ = 1000, hfRatio_ = 0.001f;
    bool silent_ = true;
    std::array<Tail, 2> tails_;
};

}  // namespace audio
